/*
 * Runs a program, or this test executable again, as a child process with an environment of its
 * own, waits for it up to a deadline, and gathers its output, exit code and timing into a
 * ChildResult. A parent calls runSelf with a mode that the child's main() recognises. The child
 * reports its progress with childSays, and the parent checks those lines with said.
 */
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace tarnwick::test {

bool ChildResult::said(const QByteArray& line) const
{
    // Lines are split only at '\n', so a line ending in "\r" does not match. Output ending in '\n'
    // also yields an empty last piece.
    const QList<QByteArray> lines = output.split('\n');
    return lines.contains(line);
}

QProcessEnvironment printServerEnvironment(const QString& address)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CUPS_SERVER"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

ChildResult runWithDeadline(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment, int deadlineMs)
{
    ChildResult result;
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    result.started = process.waitForStarted();
    if (!result.started) {
        result.errors = process.errorString().toUtf8();
        return result;
    }
    // A child still running at the deadline is killed. The second wait lets it end fully before
    // its output is read and the QProcess is destroyed.
    result.finished = process.waitForFinished(deadlineMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.elapsedMs = clock.elapsed();
    if (result.finished)
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

ChildResult runSelf(const QString& mode, const QProcessEnvironment& environment, int deadlineMs,
                    const QStringList& arguments)
{
    // The mode comes first so that the child's main() finds it in argv[1].
    return runWithDeadline(QCoreApplication::applicationFilePath(), QStringList{mode} + arguments, environment,
                           deadlineMs);
}

void childSays(const char* line)
{
    // The flush is needed because stdout to a pipe is fully buffered; without it, a line could
    // still be in the buffer when the parent kills the child.
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace tarnwick::test
