#include "setup/PrinterList.h"

#include <QPrinterInfo>

#include <cups/cups.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {
constexpr int kConnectTimeoutMs = 3000;

// Whether the print server takes a connection: one that is not running lists no printers
// either, which must not read as "no printer installed".
bool printServerRuns()
{
    http_t* http =
        httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectTimeoutMs, nullptr);
    if (!http)
        return false;
    httpClose(http);
    return true;
}

InstalledPrinters askPrintSystem()
{
    InstalledPrinters result;
    result.names = QPrinterInfo::availablePrinterNames();
    if (result.names.isEmpty() && !printServerRuns()) {
        result.answered = false;
        return result;
    }
    if (!result.names.isEmpty()) {
        result.defaultName = QPrinterInfo::defaultPrinterName();
        if (result.defaultName.isEmpty())
            result.defaultName = result.names.constFirst();
    }
    return result;
}

InstalledPrinters silent()
{
    InstalledPrinters none;
    none.answered = false;
    return none;
}

// The query that ran out of time, if any; it is never waited for again.
std::mutex g_mutex;
std::shared_future<InstalledPrinters> g_stalled;
} // namespace

InstalledPrinters installedPrinters(int timeoutMs)
{
    std::shared_future<InstalledPrinters> answer;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (g_stalled.valid()) {
            if (g_stalled.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return silent(); // the server still has not answered the last query
            g_stalled = {};
        }
        // A detached thread: a future from std::async would block in its destructor.
        auto promise = std::make_shared<std::promise<InstalledPrinters>>();
        answer = promise->get_future().share();
        std::thread([promise] { promise->set_value(askPrintSystem()); }).detach();
    }
    if (answer.wait_for(std::chrono::milliseconds(std::max(0, timeoutMs))) == std::future_status::ready)
        return answer.get();
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_stalled = answer;
    return silent();
}

} // namespace tarnwick
