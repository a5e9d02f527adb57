#include "cli/ProbeCommand.h"

#include "db/CipherProbe.h"
#include "messages/Messages.h"
#include "platform/StandardStream.h"
#include "platform/UserNotices.h"

#include <cstdio>

namespace
{
void Print(std::FILE* stream, const QString& text)
{
    WriteStandardStream(stream, text);
}
} // namespace

int RunProbe(const QString& path)
{
    // The probe goes on without the configured scheme, but the user should
    // know why it was left out.
    const QString& problem = CurrentCipherSettings().problem;
    if (!problem.isEmpty())
        ShowMessageBox(FormatMessage(102, {problem}));
    const QString slow = SlowKeyDerivationWarning();
    if (!slow.isEmpty())
        ShowMessageBox(slow);
    if (KeyDerivationSeconds() > kProbeDerivationLimitSeconds)
        Print(stderr,
              QStringLiteral("carrowick-migrate: the configured settings are not tried: one key derivation would take "
                             "about %1 s\n")
                  .arg(qRound64(KeyDerivationSeconds())));

    const CipherProbeResult result = ProbeCipher(path);
    switch (result.outcome) {
    case CipherProbeResult::Outcome::Matched:
        Print(stdout,
              QStringLiteral("[database]\n") + CipherSchemeLines(result.scheme).join(QLatin1Char('\n')) +
                  QLatin1Char('\n'));
        return 0;
    case CipherProbeResult::Outcome::Plain:
        Print(stdout, path + QStringLiteral(": plain SQLite database, not encrypted\n"));
        return 0;
    case CipherProbeResult::Outcome::NoMatch:
        Print(stdout, path + QStringLiteral(": no scheme the probe knows opens it with this key\n"));
        return 1;
    case CipherProbeResult::Outcome::Unreadable:
        break;
    }
    Print(stderr,
          QStringLiteral("carrowick-migrate: ") + path + QStringLiteral(": ") + result.error + QLatin1Char('\n'));
    return 1;
}
