#include "setup/PrinterList.h"

#include <QPrinterInfo>
#include <QPromise>

#include <cups/cups.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
} // namespace

struct PrinterQuestion::State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<InstalledPrinters> answer; // under mutex
    QPromise<InstalledPrinters> promise;     // finished with the answer, for watchers

    void deliver(const InstalledPrinters& printers)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        answer = printers;
        promise.addResult(printers);
        promise.finish();
        arrived.notify_all();
    }
    bool answered()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return answer.has_value();
    }
};

namespace {
// The question given up whose server has not answered yet, if any.
std::mutex g_mutex;
std::shared_ptr<PrinterQuestion::State> g_stalled;
} // namespace

PrinterQuestion::PrinterQuestion() : m_state(std::make_shared<State>())
{
    m_state->promise.start();
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        if (g_stalled && !g_stalled->answered()) {
            m_state->deliver(silent()); // the server still has not answered the last question
            return;
        }
        g_stalled.reset();
    }
    // A detached thread: the asker may stop waiting at any time, and the thread owns
    // what it touches.
    std::thread([state = m_state] { state->deliver(askPrintSystem()); }).detach();
}

PrinterQuestion::~PrinterQuestion() = default;

bool PrinterQuestion::isAnswered() const
{
    return m_state->answered();
}

QFuture<InstalledPrinters> PrinterQuestion::answer() const
{
    return m_state->promise.future();
}

InstalledPrinters PrinterQuestion::waitFor(int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        if (m_state->arrived.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                      [this] { return m_state->answer.has_value(); }))
            return *m_state->answer;
    }
    giveUp();
    return silent();
}

InstalledPrinters PrinterQuestion::result() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->answer.value_or(silent());
}

void PrinterQuestion::giveUp()
{
    if (m_state->answered())
        return;
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_stalled = m_state;
}

InstalledPrinters installedPrinters(int timeoutMs)
{
    PrinterQuestion question;
    return question.waitFor(timeoutMs);
}

} // namespace tarnwick
