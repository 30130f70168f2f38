/*
 * Checks how a mail message is composed and how it is handed to the mail program. The fixture
 * tests put a shell script in the program's place, send through it in a child, and compare the
 * arguments and input it captured byte for byte. The compose test starts no program: it reads the
 * composed text back as a tolerant mail reader would, to see that a line break in a header value
 * cannot begin a header or end the header block. The kind of program decides the line end of the
 * headers, CRLF for Other and a bare newline for Ssmtp.
 */
#include "base/plinth/extended/lib/system/net/sendmail.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/process/test/child_test_support.hpp"

namespace {

namespace Sm = plinth_extended::Sendmail;
using plinth_extended::test::in_child;

// Script, link and captures share one scratch directory. Each send overwrites both captures, so a
// test that sends twice has to look at the first result before the second send.
class SendmailTest : public plinth_extended::test::Scratch_dir {
protected:
    // A mail program named `name` that keeps its arguments and its input beside itself, and
    // `link` pointing to it.
    std::string fake_mail(const std::string& name, const std::string& link) {
        const std::string program = path(name);
        // The stream is a temporary, so the script is written out and closed at the end of this
        // statement, before anything runs it. It finds its directory from $0, which works through
        // the link because link and target lie side by side. Each argument goes on a line of its
        // own, so the arguments -t and -oi are captured as "-t\n-oi\n".
        std::ofstream(program) << "#!/bin/sh\n"
                                  "d=$(dirname \"$0\")\n"
                                  "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                                  "cat > \"$d/input\"\n";
        // A newly written file has no execute permission, and the script could not be started
        // without it.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        // The tests name the link sendmail whatever the target is called, and still expect CRLF
        // for mailer and bare newlines for ssmtp: the kind has to come from what the link points
        // to.
        std::filesystem::create_symlink(program, path(link));
        return path(link);
    }
    // A capture that was never written reads as an empty string, so a script that did not run
    // shows up as a mismatch.
    std::string captured(const std::string& name) const {
        std::stringstream s;
        s << std::ifstream(path(name)).rdbuf();
        return s.str();
    }
    // Sends through `program` in a child; "sent" or what failed.
    static std::string sendmail_in_child(const std::string& program,
                                         const std::vector<std::string>& to,
                                         const std::string& body, const Sm::send_options& o) {
        return in_child([&] {
            Sm::detail::send_with(program, Sm::detail::kind_of(program), to, body, o);
            return std::string("sent");
        });
    }
};

TEST_F(SendmailTest, OtherProgramGetsCrlfHeadersInOrder) {
    const std::string program = fake_mail("mailer", "sendmail");
    // The result of the child comes back as a string, so the enumerator travels as its number.
    EXPECT_EQ(
        in_child([&] { return std::to_string(static_cast<int>(Sm::detail::kind_of(program))); }),
        std::to_string(static_cast<int>(Sm::detail::program_kind::Other)));
    // Two runs of 60 letters with a space between them make a subject of 121 characters. The
    // expected header is broken at that space, and the space then opens the continuation line.
    const std::string subject(60, 's');
    EXPECT_EQ(sendmail_in_child(program, {"a@x", "b@x"}, "hello\n.\n",
                                {.sender = "me@x",
                                 .subject = subject + " " + subject,
                                 .bcc = {"c@x"},
                                 .reply_to = {"r@x"},
                                 .content_type = "text/plain"}),
              "sent");
    // No recipient is on the command line: -t makes the program take them from the headers, and
    // -oi keeps the body's line with a lone dot from ending the input.
    EXPECT_EQ(captured("args"), "-t\n-oi\n");
    // Several recipients share one header, continued on an indented line. Only the header part has
    // CRLF; the body keeps its own bare newlines. Cc was not set and leaves no line.
    EXPECT_EQ(captured("input"), "From: me@x\r\n"
                                 "To: a@x,\r\n"
                                 "    b@x\r\n"
                                 "Subject: " +
                                     subject + "\r\n " + subject +
                                     "\r\n"
                                     "Content-type: text/plain\r\n"
                                     "Bcc: c@x\r\n"
                                     "Reply-to: r@x\r\n"
                                     "\r\n"
                                     "hello\n.\n");
}

TEST_F(SendmailTest, BareNewlineProgramAndEmptyLists) {
    const std::string program = fake_mail("ssmtp", "sendmail");
    // Empty recipient and Cc lists leave out their headers altogether, and no newline is added
    // after the body.
    EXPECT_EQ(sendmail_in_child(program, {}, "body", {.subject = "hi", .cc = {}}), "sent");
    EXPECT_EQ(captured("args"), "-t\n-oi\n");
    EXPECT_EQ(captured("input"), "Subject: hi\n\nbody");
    // With an empty body the message still ends in the empty line that closes the headers.
    EXPECT_EQ(sendmail_in_child(program, {"a@x"}, "", {.cc = {"c@x", "d@x"}}), "sent");
    EXPECT_EQ(captured("input"), "To: a@x\nCc: c@x,\n    d@x\n\n");
}

// The message as a mail reader reads it: header lines up to the first empty line (a line
// ends at CRLF, CR or LF), then the body.
struct read_message {
    std::vector<std::string> header_lines;
    // Stays empty when no empty line was found, which differs from a body of no characters.
    std::optional<std::string> body;
};
read_message read_as_mail(const std::string& m) {
    read_message out;
    std::size_t i = 0;
    while (i < m.size()) {
        const std::size_t end = m.find_first_of("\r\n", i);
        // Text after the last break still counts as a header line.
        if (end == std::string::npos) {
            out.header_lines.push_back(m.substr(i));
            break;
        }
        const std::string line = m.substr(i, end - i);
        // CRLF is one break, not a break and an empty line. In "To: a\r\n\r\nhi" the first break
        // is at 5, so reading goes on at 7; the empty line there moves it to 9, and the body is
        // "hi".
        i = end + (m.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty()) {
            out.body = m.substr(i);
            break;
        }
        out.header_lines.push_back(line);
    }
    return out;
}

TEST(SendmailCompose, LineBreaksInHeaderValuesStayInTheirHeader) {
    using Sm::detail::program_kind;
    // Should a break get through as it is, this text would start a line and be read as a second
    // Bcc header.
    const std::string injected = "Bcc: victim@y";
    struct Place {
        const char* name;
        std::function<std::string(const std::string&)> value;
    };
    // A break at the end is the case that could close the headers early: "v@x\n" followed by the
    // header's own CRLF reads as an empty line, and the remaining headers would become the body.
    const std::vector<Place> places = {
        {"start", [&](const std::string& br) { return br + injected; }},
        {"middle", [&](const std::string& br) { return "v@x" + br + injected; }},
        {"end", [&](const std::string& br) { return "v@x" + br; }},
    };
    // Puts the value under test into one field and leaves the others as they were.
    struct Header {
        const char* name;
        std::function<void(std::vector<std::string>&, Sm::send_options&, const std::string&)> set;
    };
    const std::vector<Header> headers = {
        {"From", [](auto&, auto& o, const std::string& v) { o.sender = v; }},
        {"To", [](auto& to, auto&, const std::string& v) { to = {v}; }},
        {"To, second entry",
         [](auto& to, auto&, const std::string& v) {
             to = {"a@x", v};
         }},
        {"Subject", [](auto&, auto& o, const std::string& v) { o.subject = v; }},
        {"Content-type", [](auto&, auto& o, const std::string& v) { o.content_type = v; }},
        {"Cc", [](auto&, auto& o, const std::string& v) { o.cc = {v}; }},
        {"Cc, second entry",
         [](auto&, auto& o, const std::string& v) {
             o.cc = {"c@x", v};
         }},
        {"Bcc", [](auto&, auto& o, const std::string& v) { o.bcc = {v}; }},
        {"Bcc, second entry",
         [](auto&, auto& o, const std::string& v) {
             o.bcc = {"e@x", v};
         }},
        {"Reply-to", [](auto&, auto& o, const std::string& v) { o.reply_to = {v}; }},
        {"Reply-to, second entry",
         [](auto&, auto& o, const std::string& v) {
             o.reply_to = {"r@x", v};
         }},
    };
    // The order compose writes them in. A second entry in a list adds no name, because it belongs
    // to the same header.
    const std::vector<std::string> names = {"From", "To",  "Subject", "Content-type",
                                            "Cc",   "Bcc", "Reply-to"};
    // Two kinds, eleven headers, three places and three breaks make 198 messages; the trace below
    // names the failing one.
    for (const program_kind kind : {program_kind::Other, program_kind::Ssmtp}) {
        const std::string eol = kind == program_kind::Ssmtp ? "\n" : "\r\n";
        for (const Header& h : headers) {
            for (const Place& p : places) {
                for (const std::string br : {"\r", "\n", "\r\n"}) {
                    SCOPED_TRACE(::testing::Message()
                                 << h.name << ", " << p.name << ", break "
                                 << ::testing::PrintToString(br) << ", line end "
                                 << ::testing::PrintToString(eol));
                    std::vector<std::string> to = {"a@x"};
                    // Every header is filled, so that a missing one shows as clearly as an extra
                    // one.
                    Sm::send_options o{.sender = "me@x",
                                       .subject = "hi",
                                       .cc = {"c@x"},
                                       .bcc = {"e@x"},
                                       .reply_to = {"r@x"},
                                       .content_type = "text/plain"};
                    h.set(to, o, p.value(br));
                    const std::string message = Sm::detail::compose(kind, to, "the body", o);
                    const read_message m = read_as_mail(message);
                    EXPECT_EQ(m.body, "the body") << ::testing::PrintToString(message);
                    std::vector<std::string> starts;
                    for (const std::string& line : m.header_lines) {
                        // read_as_mail stores no empty line, so there is a first character. A line
                        // that opens with a space continues the header above and adds no name.
                        if (line[0] != ' ') {
                            starts.push_back(line.substr(0, line.find(':')));
                        }
                    }
                    EXPECT_EQ(starts, names) << ::testing::PrintToString(message);
                    // Every break is the program's line end: no lone CR or LF another
                    // reader could take for one.
                    const std::string head = message.substr(0, message.size() - 8);
                    // `head` is the message without its last 8 characters, the length of "the
                    // body", so only breaks among the headers are counted.
                    const auto count = [&](const std::string& what) {
                        std::size_t n = 0;
                        for (std::size_t at = head.find(what); at != std::string::npos;
                             at = head.find(what, at + 1)) {
                            ++n;
                        }
                        return n;
                    };
                    // Three CRLF give 6 characters on both sides; a stray LF makes the left side 7
                    // while the right stays 6. For Ssmtp a single CR is enough to upset the
                    // balance.
                    EXPECT_EQ(count("\r") + count("\n"), count(eol) * eol.size())
                        << ::testing::PrintToString(message);
                }
            }
        }
    }
}

TEST_F(SendmailTest, MissingProgramFails) {
    EXPECT_NE(sendmail_in_child(path("none"), {"a@x"}, "b", {}), "sent");
    // A path that cannot be resolved counts as Other and does not raise.
    EXPECT_EQ(in_child([&] {
                  return std::to_string(static_cast<int>(Sm::detail::kind_of(path("none"))));
              }),
              std::to_string(static_cast<int>(Sm::detail::program_kind::Other)));
}

}  // namespace
