/*
 * Sends mail through small shell scripts posing as the mail program, which save their arguments
 * and standard input as files beside themselves. Each send runs in a child process and reports
 * back as a string, after which the test reads the saved files. Both scripts are reached through a
 * link called sendmail, so the different line endings expected depend on the name of the link's
 * target: CRLF for mailer, a bare newline for ssmtp.
 */
#include "base/plinth/extended/lib/system/sendmail.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/plinth/extended/lib/core/test/scratch_dir.hpp"
#include "base/plinth/extended/lib/system/test/child_test_support.hpp"

namespace {

namespace Sm = plinth_extended::Sendmail;
using plinth_extended::test::in_child;

class SendmailTest : public plinth_extended::test::Scratch_dir {
protected:
    // A mail program named `name` that keeps its arguments and its input beside itself, and
    // `link` pointing to it.
    std::string fake_mail(const std::string& name, const std::string& link) {
        const std::string program = path(name);
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it is run. It writes one argument per line, and each run overwrites the files of
        // the one before, so a test must read them before sending again.
        std::ofstream(program) << "#!/bin/sh\n"
                                  "d=$(dirname \"$0\")\n"
                                  "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                                  "cat > \"$d/input\"\n";
        // A newly created file is not executable, so the permission has to be added before the
        // script can be started.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        std::filesystem::create_symlink(program, path(link));
        return path(link);
    }
    // A missing file and an empty one both give an empty string.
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
    // The child hands back only a string, so the kind travels as its number and is compared in
    // that form.
    EXPECT_EQ(
        in_child([&] { return std::to_string(static_cast<int>(Sm::detail::kind_of(program))); }),
        std::to_string(static_cast<int>(Sm::detail::program_kind::Other)));
    // Two words of 60 characters make the subject too long for one line. It is folded at the space
    // between them, which becomes the first character of the continuation line.
    const std::string subject(60, 's');
    EXPECT_EQ(sendmail_in_child(program, {"a@x", "b@x"}, "hello\n.\n",
                                {.sender = "me@x",
                                 .subject = subject + " " + subject,
                                 .bcc = {"c@x"},
                                 .reply_to = {"r@x"},
                                 .content_type = "text/plain"}),
              "sent");
    // The recipients are not on the command line: -t makes the program take them from the headers,
    // and -oi keeps a line holding a single dot, as in this body, from ending the message.
    EXPECT_EQ(captured("args"), "-t\n-oi\n");
    // Only the headers and the blank line after them use CRLF; the body keeps its own newlines.
    // Further recipients go on indented lines of their own, and Bcc follows the content type
    // whatever the order of the options.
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
    // Empty recipient lists write no header at all, neither To nor Cc.
    EXPECT_EQ(sendmail_in_child(program, {}, "body", {.subject = "hi", .cc = {}}), "sent");
    EXPECT_EQ(captured("args"), "-t\n-oi\n");
    EXPECT_EQ(captured("input"), "Subject: hi\n\nbody");
    EXPECT_EQ(sendmail_in_child(program, {"a@x"}, "", {.cc = {"c@x", "d@x"}}), "sent");
    // With an empty body the message ends at the blank line that closes the headers.
    EXPECT_EQ(captured("input"), "To: a@x\nCc: c@x,\n    d@x\n\n");
}

TEST_F(SendmailTest, MissingProgramFails) {
    // A missing program is noticed when sending, not when its kind is asked: kind_of still answers
    // Other for a path that does not exist.
    EXPECT_NE(sendmail_in_child(path("none"), {"a@x"}, "b", {}), "sent");
    EXPECT_EQ(in_child([&] {
                  return std::to_string(static_cast<int>(Sm::detail::kind_of(path("none"))));
              }),
              std::to_string(static_cast<int>(Sm::detail::program_kind::Other)));
}

}  // namespace
