#include "services/DockerLoginShell.h"

#include <algorithm>
#include <array>
#include <random>
#include <system_error>

#include <sys/wait.h>

#include "services/Shutdown.h"
#include "services/Text.h"

namespace tidewell {

namespace {

using Clock = ChildProcess::Clock;

// The lines the shell knows, by number (from 1).
constexpr std::array<std::string_view, 5> knownLines = {
    DockerLoginShell::probeLine, DockerLoginShell::pathLine, DockerLoginShell::whichLine,
    DockerLoginShell::portsLine, DockerLoginShell::containersLine,
};

int lineNumber(std::string_view line)
{
    for (std::size_t i = 0; i < knownLines.size(); ++i) {
        if (knownLines[i] == line) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// 32 random hexadecimal digits: no output holds them by chance.
std::string freshToken()
{
    std::random_device random;
    std::string token;
    for (int i = 0; i < 32; ++i) {
        token += "0123456789abcdef"[random() % 16];
    }
    return token;
}

// The script: after the profile and after each line, a marker on both streams, made of the
// token (in two halves, so that a shell that traces its commands never writes it whole) and,
// on standard output, the line's number, its exit status and 1 when the script runs no line
// after it (else 0). The probe's output is held back until its status is known, so that the
// script takes the probe's path: the diagnostics after a failure, the `docker ps` queries after
// an answer that names Docker (anything else ends it).
// The second query runs only when the first succeeded: a daemon that does not answer the one
// does not answer the other, and a scan that still asks for it runs it alone. The mark of the
// last line tells that the script is through and the shell exits: a line it passed over is
// known at once, also while something the profile left in the background holds the streams.
std::string scriptFor(const std::string& token)
{
    const std::string half = token.substr(0, token.size() / 2);
    const std::string rest = token.substr(token.size() / 2);
    const auto marker = [](int number, const std::string& status, const std::string& last) {
        return "printf '%s%s" + std::to_string(number) + " %s %s\\n' \"$_tidewell_a\" \"$_tidewell_b\" " + status +
               " " + last + "; printf %s%s \"$_tidewell_a\" \"$_tidewell_b\" >&2\n";
    };
    const auto line = [&](int number, const std::string& last) {
        return std::string(knownLines[static_cast<std::size_t>(number) - 1]) + "\n_tidewell_s=$?\n" +
               marker(number, "\"$_tidewell_s\"", last);
    };
    return "_tidewell_a=" + half + "\n_tidewell_b=" + rest + "\n" + marker(0, "0", "0") +
           "_tidewell_v=$(" + std::string(DockerLoginShell::probeLine) + "; printf x$?)\n"
           "_tidewell_s=${_tidewell_v##*x}\n"
           "_tidewell_v=${_tidewell_v%x*}\n"
           "printf %s \"$_tidewell_v\"\n"
           "_tidewell_l=0\n"
           "if [ \"$_tidewell_s\" = 0 ]; then case $_tidewell_v in *Docker*) ;; *) _tidewell_l=1 ;; esac; fi\n" +
           marker(1, "\"$_tidewell_s\"", "$_tidewell_l") +
           "if [ \"$_tidewell_s\" != 0 ]; then\n" + line(2, "0") + line(3, "1") +
           "elif [ $_tidewell_l = 0 ]; then\n" + line(4, "$((_tidewell_s != 0))") +
           "if [ \"$_tidewell_s\" = 0 ]; then\n" + line(5, "1") + "fi\nfi\n";
}

std::string loginShellText(std::string_view line)
{
    return "/bin/bash -l -c " + std::string(line);
}

DockerLoginShell::Answer answerOf(ChildProcess::Result result, std::string_view line,
                                  std::chrono::milliseconds timeLimit)
{
    try {
        return SystemCommand::outputOf(std::move(result), loginShellText(line), timeLimit);
    } catch (const SystemCommand::CommandError& error) {
        return error;
    }
}

}  // namespace

std::unique_ptr<DockerLoginShell> DockerLoginShell::start(std::chrono::milliseconds lineTimeLimit)
{
    try {
        return std::unique_ptr<DockerLoginShell>(new DockerLoginShell(lineTimeLimit, freshToken()));
    } catch (const std::system_error&) {
        return nullptr;
    }
}

DockerLoginShell::DockerLoginShell(std::chrono::milliseconds lineTimeLimit, const std::string& token)
    : lineTimeLimit_(lineTimeLimit),
      token_(token),
      started_(Clock::now()),
      shell_("/bin/bash", {"/bin/bash", "-l", "-c", scriptFor(token)})
{
}

DockerLoginShell::~DockerLoginShell()
{
    // A shell through its script is exiting: it is let go rather than killed, since a job that
    // the profile left in the background shares its process group and is the user's own.
    findMarkers();
    if (ended_ || outputMarkers_.empty() || !outputMarkers_.back().last) {
        return;
    }
    try {
        shell_.read(nullptr, Clock::now() + lineTimeLimit_);
    } catch (const std::system_error&) {
        // The shell is killed as it goes.
    }
}

std::optional<DockerLoginShell::Answer> DockerLoginShell::answer(std::string_view line)
{
    const int number = lineNumber(line);
    if (number == 0) {
        return std::nullopt;
    }
    for (;;) {
        if (const auto failed = failures_.find(number); failed != failures_.end()) {
            return failed->second;
        }
        const std::size_t finished = findMarkers();
        for (std::size_t n = 1; n < finished; ++n) {
            if (outputMarkers_[n].line == number) {
                return answerAt(n, line);
            }
        }
        // The script runs the lines in the order of their numbers.
        if ((finished > 0 && (outputMarkers_[finished - 1].line >= number || outputMarkers_[finished - 1].last)) ||
            ended_) {
            return std::nullopt;
        }

        // The line's time runs from the end of the line before it, the first line's from the
        // start.
        const Clock::time_point from = finished >= 2 ? finished_[finished - 1] : started_;
        ChildProcess::Wait wait = ChildProcess::Wait::done;
        try {
            wait = shell_.read([&] { return findMarkers() > finished; }, from + lineTimeLimit_);
        } catch (const std::system_error&) {
            end();
            return std::nullopt;  // asked again, the line runs alone
        }
        switch (wait) {
        case ChildProcess::Wait::done:
            // A line has finished, or the shell has exited and tells no more.
            if (shell_.hasExited()) {
                ended_ = true;
            }
            break;
        case ChildProcess::Wait::timedOut: {
            ChildProcess::Result timedOut;
            timedOut.timedOut = true;
            const Answer failure = answerOf(timedOut, line, lineTimeLimit_);
            failures_.emplace(number, std::get<SystemCommand::CommandError>(failure));
            end();
            break;
        }
        case ChildProcess::Wait::overflowed: {
            ChildProcess::Result overflowed;
            overflowed.overflowed = true;
            const Answer failure = answerOf(overflowed, line, lineTimeLimit_);
            failures_.emplace(number, std::get<SystemCommand::CommandError>(failure));
            end();
            break;
        }
        case ChildProcess::Wait::shutDown:
            // As a command that the shutdown cuts short fails.
            failures_.emplace(number,
                              SystemCommand::CommandError::executionFailed(Shutdown::cancelled().code().message()));
            end();
            break;
        }
    }
}

std::size_t DockerLoginShell::findMarkers()
{
    const std::string& output = shell_.standardOutput();
    std::size_t from = outputMarkers_.empty() ? 0 : outputMarkers_.back().end;
    for (std::size_t at; (at = output.find(token_, from)) != std::string::npos;) {
        const std::size_t lineEnd = output.find('\n', at + token_.size());
        if (lineEnd == std::string::npos) {
            break;  // the rest of the marker is still to come
        }
        const std::size_t numbers = at + token_.size();
        const std::vector<std::string> fields =
            text::splitDroppingEmpty(std::string_view(output).substr(numbers, lineEnd - numbers), ' ');
        OutputMarker marker;
        marker.line = fields.size() == 3 ? text::parseInt32(fields[0]).value_or(-1) : -1;
        marker.status = fields.size() == 3 ? text::parseInt32(fields[1]).value_or(-1) : -1;
        marker.last = fields.size() == 3 && fields[2] == "1";
        marker.begin = at;
        marker.end = lineEnd + 1;
        outputMarkers_.push_back(marker);
        from = marker.end;
    }
    const std::string& errors = shell_.standardError();
    from = errorMarkers_.empty() ? 0 : errorMarkers_.back().end;
    for (std::size_t at; (at = errors.find(token_, from)) != std::string::npos;) {
        errorMarkers_.push_back({at, at + token_.size()});
        from = at + token_.size();
    }
    const std::size_t finished = std::min(outputMarkers_.size(), errorMarkers_.size());
    while (finished_.size() < finished) {
        finished_.push_back(Clock::now());
    }
    return finished;
}

DockerLoginShell::Answer DockerLoginShell::answerAt(std::size_t n, std::string_view line) const
{
    // What the profile wrote (before the first marker), then what the line wrote (between the
    // marker before it and its own).
    const auto written = [n](const std::string& text, const auto& markers) {
        const std::size_t from = markers[n - 1].end;
        return text.substr(0, markers[0].begin) + text.substr(from, markers[n].begin - from);
    };
    ChildProcess::Result result;
    result.waitStatus = W_EXITCODE(outputMarkers_[n].status & 0xff, 0);
    result.standardOutput = written(shell_.standardOutput(), outputMarkers_);
    result.standardError = written(shell_.standardError(), errorMarkers_);
    return answerOf(std::move(result), line, lineTimeLimit_);
}

void DockerLoginShell::end()
{
    shell_.kill();
    ended_ = true;
}

}  // namespace tidewell
