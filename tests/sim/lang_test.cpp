// kvr-sim in both languages: --lang ru|en, the system's language by default, and everything a
// program reads (the port's path, the state file, the log's traffic lines) the same in both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "protocol/FrameMeaning.h"
#include "sim_support.h"
#include "support/LanguageChecks.h"

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return HexBytes(bytes.data(), bytes.size());
}

// The simulator's environment for one scope: LC_ALL as given (the tests run with C.UTF-8).
class LocaleScope {
  public:
    // The old value is copied because setenv may invalidate the pointer from getenv. A child takes
    // its environment when it starts, so the scope must be alive at that moment.
    explicit LocaleScope(const char* lcAll) {
        if (const char* old = std::getenv("LC_ALL")) old_ = old;
        setenv("LC_ALL", lcAll, 1);
    }
    ~LocaleScope() {
        if (old_)
            setenv("LC_ALL", old_->c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

  private:
    // Empty optional means LC_ALL was not set at all, which is restored by unsetting it, not by
    // setting an empty value.
    std::optional<std::string> old_;
};

// Joins two argument lists in the given order, which lets a test put the language option before or
// after another one.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The refused --parity mark is a quick way to get one message and an exit. The table shows the
// precedence: --lang wins over the locale, an en_ locale gives English, and C.UTF-8 gives Russian
// like ru_RU.
TEST(SimLanguage, OptionAndSystemChooseTheLanguageOfEveryMessage) {
    const std::string ruParity =
        "kvr-sim: недопустимое значение четности 'mark': ожидается none, even или odd\n";
    const std::string enParity = "kvr-sim: bad parity 'mark': expected none, even or odd\n";
    struct Case {
        const char* what;
        const char* lcAll;
        std::vector<std::string> lang;  // put before the refused option
        std::string err;
    };
    const Case cases[] = {
        {"C: Russian", "C.UTF-8", {}, ruParity},
        {"--lang en", "C.UTF-8", {"--lang", "en"}, enParity},
        {"--lang=en", "C.UTF-8", {"--lang=en"}, enParity},
        {"English system", "en_US.UTF-8", {}, enParity},
        {"--lang ru over an English system", "en_US.UTF-8", {"--lang", "ru"}, ruParity},
        {"a Russian system", "ru_RU.UTF-8", {}, ruParity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocaleScope locale(c.lcAll);
        const ProgramRun run = RunSimToEnd(With(c.lang, {"--parity", "mark"}));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        // The complaint belongs on stderr alone; stdout is what programs read.
        EXPECT_TRUE(run.out.empty());
        // --lang after the refused option still decides its message's language.
        const ProgramRun after = RunSimToEnd(With({"--parity", "mark"}, c.lang));
        EXPECT_EQ(after.err, c.err);
    }
}

// A refused --lang cannot choose the language of its own error message, so the locale does. Only
// the exact words ru and en are accepted: ru_RU is refused although it is a valid locale name, and
// an empty value gets a different message from a missing one.
TEST(SimLanguage, AnyOtherLanguageIsRefusedInTheSystemsLanguage) {
    struct Case {
        const char* lcAll;
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {"C.UTF-8", {"--lang", "fr"}, "kvr-sim: недопустимое значение языка 'fr': ожидается ru или en\n"},
        {"en_GB.UTF-8", {"--lang", "de"}, "kvr-sim: bad language 'de': expected ru or en\n"},
        {"C.UTF-8", {"--lang=ru_RU"}, "kvr-sim: недопустимое значение языка 'ru_RU': ожидается ru или en\n"},
        {"C.UTF-8", {"--lang", ""}, "kvr-sim: недопустимое значение языка '': ожидается ru или en\n"},
        {"C.UTF-8", {"--lang"}, "kvr-sim: параметр --lang требует значения\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        LocaleScope locale(c.lcAll);
        const ProgramRun run = RunSimToEnd(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(SimLanguage, HelpInEachLanguageNamesTheOptions) {
    const ProgramRun ru = RunSimToEnd({"--help"});
    // --lang stands after --help on purpose: the help must not be printed before the remaining
    // arguments have been looked at.
    const ProgramRun en = RunSimToEnd({"--help", "--lang", "en"});
    EXPECT_EQ(ru.status, 0);
    EXPECT_EQ(en.status, 0);
    EXPECT_TRUE(ru.out.starts_with("Использование: kvr-sim [параметры]\n")) << ru.out;
    EXPECT_TRUE(en.out.starts_with("Usage: kvr-sim [options]\n")) << en.out;
    EXPECT_FALSE(HasCyrillic(en.out));
    // The same options, in the same order, in both.
    const auto options = [](const std::string& text) {
        std::vector<std::string> found;
        std::istringstream in(text);
        std::string line;
        // Takes the option's name from a help line: in "  --lang ru|en" the next space is at 8, so
        // 6 characters from position 2 give "--lang".
        while (std::getline(in, line))
            if (line.starts_with("  --")) found.push_back(line.substr(2, line.find(' ', 2) - 2));
        return found;
    };
    // Without this check two empty lists would compare equal and the comparison below would prove
    // nothing.
    EXPECT_FALSE(options(en.out).empty());
    EXPECT_EQ(options(ru.out), options(en.out));
    EXPECT_NE(en.out.find("  --lang ru|en "), std::string::npos);
}

// What programs read stays as it is in both languages; the notes for a person follow the language.
TEST(SimLanguage, PortStateAndTrafficAreTheSameInBothLanguages) {
    struct Run {
        std::string path, state, start, traffic, note;
    };
    // Runs the same two requests under one language and sorts the log into parts. If the simulator
    // does not start, the result stays empty and the path checks below stop the test.
    const auto run = [](const char* lang) {
        SimProcess sim({"--lang", lang, "--address", "3"});
        Run r;
        if (!sim.started()) return r;
        r.path = sim.path();
        RawPort port(sim.path(), 115200);
        port.Send(WithCrc({3, 3, 0, 20, 0, 1}));
        // Taking the 7-byte reply off the line first keeps it from being mixed up with the second
        // request's silence.
        port.Receive(7, kReplyMs);
        port.Send(WithCrc({4, 3, 0, 20, 0, 1}));  // another module's
        port.Silence(kSilenceMs);
        // The log is written by another process, so the note about the unanswered request may come
        // a little later than the silence.
        Eventually([&] { return sim.log().find("--  ") != std::string::npos; });
        std::istringstream log(sim.log());
        for (std::string line; std::getline(log, line);) {
            // What stands before "] " is cut off, so only the text after it is compared. Lines
            // marked -- are notes for a person, and the other marked lines are traffic.
            const auto mark = line.find("] ");
            if (line.starts_with("kvr-sim: "))
                r.start = line;
            else if (mark != std::string::npos && line.compare(mark + 2, 2, "--") == 0)
                r.note = line.substr(mark + 2);
            else if (mark != std::string::npos)
                r.traffic += line.substr(mark + 2) + "\n";
        }
        r.state = ReadWholeFile(sim.statePath());
        return r;
    };
    const Run ru = run("ru");
    const Run en = run("en");
    ASSERT_FALSE(ru.path.empty());
    ASSERT_FALSE(en.path.empty());
    EXPECT_TRUE(ru.path.starts_with("/dev/pts/")) << ru.path;
    EXPECT_TRUE(en.path.starts_with("/dev/pts/")) << en.path;
    // Both runs had the same settings and requests, so a difference here could only come from the
    // language.
    EXPECT_EQ(ru.state, en.state);
    EXPECT_NE(en.state.find("\"parity\": \"none\""), std::string::npos) << en.state;
    EXPECT_EQ(ru.traffic, en.traffic);
    // Register 20 holds the address, hence the data 0, 3 in the reply. The request for module 4 is
    // logged as received but has no tx line after it.
    EXPECT_EQ(en.traffic, "rx  " + Hex(WithCrc({3, 3, 0, 20, 0, 1})) + "\ntx  " +
                              Hex(WithCrc({3, 3, 2, 0, 3})) + "\nrx  " + Hex(WithCrc({4, 3, 0, 20, 0, 1})) +
                              "\n");
    EXPECT_EQ(ru.note, "--  нет ответа: для другого адреса");
    EXPECT_EQ(en.note, "--  no reply: for another address");
    // The start line ends in the terminal's path, which belongs to the run, so each is compared
    // with its own.
    EXPECT_EQ(ru.start,
              "kvr-sim: тип 0 \"H16AIN42UNIV\", прошивка 01.02, Modbus, адрес 3, 115200 бит/с, четность нет, "
              "стоп-биты 1, порт " +
                  ru.path);
    EXPECT_EQ(en.start,
              "kvr-sim: type 0 \"H16AIN42UNIV\" firmware 01.02, modbus, address 3, 115200 bit/s, parity "
              "none, stop bits 1 on " +
                  en.path);
}

}  // namespace
