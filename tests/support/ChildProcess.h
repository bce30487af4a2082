#pragma once

// Running a part of a test in a child process, with an environment of its own and a deadline.
//
// The test executable runs itself again with a mode in argv[1]; its main() looks at argv[1]
// first and runs the child's part instead of the tests:
//
//     int main(int argc, char* argv[])
//     {
//         if (argc > 1 && qstrcmp(argv[1], "--print-one-page") == 0) {
//             QGuiApplication app(argc, argv);
//             ...
//             test::childSays("ending page");
//             painter.end();
//             return 0;
//         }
//         QApplication app(argc, argv);
//         TestSomething test;
//         return QTest::qExec(&test, argc, argv);
//     }

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarnwick::test {

struct ChildResult {
    bool started = false;  // false: the program could not be run at all
    bool finished = false; // ended by itself before the deadline; otherwise it was killed
    int exitCode = -1;     // when finished: its exit code, or -1 when it crashed
    QByteArray output;     // standard output, as far as it came
    QByteArray errors;     // standard error, as far as it came
    qint64 elapsedMs = 0;

    // One of the lines of output is exactly line.
    bool said(const QByteArray& line) const;
    // Output and errors together, for failure messages.
    QByteArray transcript() const { return output + errors; }
};

// This process's environment as it is now (so also a TempSettingsHome's XDG_CONFIG_HOME)
// with CUPS_SERVER pointing at address ("127.0.0.1:<port>") and the offscreen platform, for a
// child that prints.
QProcessEnvironment printServerEnvironment(const QString& address);

// Runs program and waits at most deadlineMs for it to end; kills it when it does not.
ChildResult runWithDeadline(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int deadlineMs);

// Runs this executable again as "<this executable> <mode> <arguments...>".
ChildResult runSelf(const QString& mode, const QProcessEnvironment& environment, int deadlineMs,
                    const QStringList& arguments = {});

// For the child: writes line to standard output and flushes it at once, so the parent reads it
// even when it kills the child right afterwards.
void childSays(const char* line);

} // namespace tarnwick::test
