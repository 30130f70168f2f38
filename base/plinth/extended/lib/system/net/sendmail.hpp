#pragma once

// One e-mail through the machine's mail transfer program: the header lines and the body as
// one text on the program's standard input, the recipients read by the program from the
// headers. Lines end in CRLF, or in a bare newline when the mail program is one that wants
// that.

#include <optional>
#include <string>
#include <vector>

namespace plinth_extended::Sendmail {

struct send_options {
    std::optional<std::string> sender = std::nullopt;
    std::optional<std::string> subject = std::nullopt;
    std::vector<std::string> cc = {};
    std::vector<std::string> bcc = {};
    std::vector<std::string> reply_to = {};
    std::optional<std::string> content_type = std::nullopt;
};

// Runs /usr/sbin/sendmail -t -oi; returns once it has finished. Its failure to start or a
// non-zero exit raises as the shell runner reports.
void send(const std::vector<std::string>& recipients, const std::string& body,
          const send_options& o = {});

namespace detail {
enum class program_kind { Ssmtp, Sendmail, Other };
// By the name `readlink -f program` ends in; Other when that fails in any way.
program_kind kind_of(const std::string& program);
// The message text: From, To, Subject, Content-type, Cc, Bcc, Reply-to (the lists only when
// not empty), folded at 78, then an empty line and the body.
std::string compose(program_kind kind, const std::vector<std::string>& recipients,
                    const std::string& body, const send_options& o);
// `send` through `program`, whose kind is given.
void send_with(const std::string& program, program_kind kind,
               const std::vector<std::string>& recipients, const std::string& body,
               const send_options& o);
}  // namespace detail

}  // namespace plinth_extended::Sendmail
