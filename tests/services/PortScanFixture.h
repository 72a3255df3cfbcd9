#pragma once

// Fake `lsof`, `ps` and `docker` for the port-scan and container-lookup tests.
//
// The fakes answer from files in a temporary folder: the answer for a key is `<key>.out`
// (standard output), `<key>.err` (standard error) and `<key>.status` (exit status, 0 when
// missing); `<key>.<n>.out` etc. answer only the n-th call of that key. A key without an
// answer fails with status 1. Every call is logged, one line each, to `calls`.
//
// Keys: lsof -iTCP -sTCP:LISTEN -n -P -> "listen"; lsof -i :<p> -n -P -> "sockets-<p>";
// ps -p <pid> -o exe= -> "ps-<pid>"; docker --version -> "version";
// ps -o pid:10=,comm=,exe= -p <pid>,<pid>,... (the scan's one `ps`) answers each PID whose
// "ps-<pid>" answer (the path) succeeds with a line of the PID, the name from "comm-<pid>.out"
// (empty when missing) and the path, in ps's columns, and fails when there is none;
// docker ps --format '{{.Ports}}' -> "ports"; docker ps --format '{{.ID}}|...' -> "containers";
// docker ps -q -> "ids"; docker inspect --format ... -- <id> -> "inspect-<id>".
//
// The fakes are those of test::FakeTools, so a `docker` installed on the machine never answers
// in the login shell. Without `withDocker`, the login shell finds no `docker` at all. Each login
// shell notes its start in `logins`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/SystemCommand.h"
#include "support/TestSupport.h"

namespace tidewell::test {

class AnsweringTools : public FakeTools {
public:
    explicit AnsweringTools(bool withDocker = true)
    {
        std::filesystem::create_directories(answers());
        profile("printf x >> \"" + file("logins").string() + "\"\n");
        const std::string answer = R"(
A=")" + answers().string() + R"("
printf '%s\n' "$TOOL $*" >> "$A/../calls"
n=1
[ -f "$A/$key.count" ] && n=$(( $(cat "$A/$key.count") + 1 ))
printf '%s' "$n" > "$A/$key.count"
if [ -f "$A/$key.await" ]; then
    other=$(cat "$A/$key.await")
    i=0
    while [ ! -f "$A/$other.count" ] && [ $i -lt 3000 ]; do
        ")" + realTool("sleep") + R"(" 0.01
        i=$((i + 1))
    done
fi
base="$A/$key"
[ -f "$A/$key.$n.out" ] || [ -f "$A/$key.$n.status" ] && base="$A/$key.$n"
[ -f "$base.hang" ] && exec ")" + realTool("sleep") + R"(" 3600
if [ ! -f "$base.out" ] && [ ! -f "$base.status" ]; then
    echo "no answer for $TOOL $*" >&2
    exit 1
fi
[ -f "$base.out" ] && cat "$base.out"
[ -f "$base.err" ] && cat "$base.err" >&2
exit $(cat "$base.status" 2>/dev/null || echo 0)
)";
        add("lsof", R"(TOOL=lsof
if [ "$1" = "-i" ]; then key="sockets-${2#:}"; else key=listen; fi
)" + answer);
        add("ps", R"SH(TOOL=ps
if [ "$1" = "-o" ]; then
    A=")SH" + answers().string() + R"SH("
    printf '%s\n' "$TOOL $*" >> "$A/../calls"
    found=
    IFS=,
    for pid in $4; do
        status=$(cat "$A/ps-$pid.status" 2>/dev/null || echo 0)
        if [ -f "$A/ps-$pid.out" ] && [ "$status" = 0 ]; then
            printf '%10s %-15s %s\n' "$pid" "$(cat "$A/comm-$pid.out" 2>/dev/null)" "$(cat "$A/ps-$pid.out")"
            found=1
        fi
    done
    [ -n "$found" ]
    exit
fi
key="ps-$2"
)SH" + answer);
        if (withDocker) {
            add("docker", R"(TOOL=docker
case "$1 $2" in
    "--version ") key=version ;;
    "ps -q") key=ids ;;
    "ps --format")
        if [ "$3" = "{{.Ports}}" ]; then key=ports; else key=containers; fi ;;
    inspect*) for id; do :; done; key="inspect-$id" ;;
    *) key=unknown ;;
esac
)" + answer);
        }
    }

    // Sets the answer for a key (see above); `call` 0 answers every call.
    void answer(const std::string& key, const std::string& out, int status = 0, const std::string& err = {},
                int call = 0)
    {
        const std::string base = key + (call > 0 ? "." + std::to_string(call) : "");
        writeFile(answers() / (base + ".out"), out);
        writeFile(answers() / (base + ".status"), std::to_string(status));
        if (!err.empty()) {
            writeFile(answers() / (base + ".err"), err);
        }
    }

    // The name that the scan's `ps` gives for a PID.
    void name(std::int32_t pid, const std::string& comm) { writeFile(answers() / ("comm-" + std::to_string(pid) + ".out"), comm); }

    // Makes every call of a key hang (until the caller's time limit ends it).
    void hang(const std::string& key) { writeFile(answers() / (key + ".hang"), ""); }

    // Makes every call of `key` wait, once logged, until `other` has been called (for at most
    // half a minute).
    void await(const std::string& key, const std::string& other) { writeFile(answers() / (key + ".await"), other); }

    // Adds lines to the login shell's profile.
    void profile(const std::string& lines) const
    {
        std::ofstream(file("home") / ".bash_profile", std::ios::app) << lines;
    }

    // How many login shells have started so far.
    std::size_t loginShells() const { return readFile(file("logins")).size(); }

    // Every call to a fake so far, in order, as "<tool> <arguments>".
    std::vector<std::string> calls() const { return SystemCommand::splitLines(readFile(file("calls"))); }
    std::vector<std::string> callsOf(const std::string& tool) const
    {
        std::vector<std::string> out;
        for (const std::string& call : calls()) {
            if (call.starts_with(tool + " ")) {
                out.push_back(call);
            }
        }
        return out;
    }

private:
    std::filesystem::path answers() const { return file("answers"); }
};

// An lsof table line with the nine columns the scan reads, and the socket's state.
inline std::string lsofLine(const std::string& command, const std::string& pid, const std::string& user,
                            const std::string& type, const std::string& name, const std::string& state = "LISTEN")
{
    return command + "  " + pid + " " + user + "   22u  " + type + " 0x1234      0t0  TCP " + name + " (" + state + ")\n";
}

inline const std::string lsofHeading = "COMMAND     PID   USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";

// What the fake `docker --version` answers where docker is to be found.
inline const std::string dockerVersion = "Docker version 24.0.7, build afdd53b\n";

}  // namespace tidewell::test
