/*
 * Composes a message and feeds it to the machine's mail program. send works out once what kind of
 * program is installed, and send_with then composes the text for that kind and runs the program.
 * The kind affects only the line ending. All headers, single values and lists alike, pass through
 * add_header, which keeps a line break inside a value from ending the header.
 */
#include "base/plinth/extended/lib/system/net/sendmail.hpp"

#include <string_view>

#include "base/plinth/extended/lib/system/process/shell.hpp"
#include "base/plinth/extended/lib/text/extended_string.hpp"
#include "base/plinth/lib/os/files/plinth_filename.hpp"

namespace plinth_extended::Sendmail {

namespace {

const char* const mail_program = "/usr/sbin/sendmail";

std::string line_ending(detail::program_kind kind) {
    return kind == detail::program_kind::Ssmtp ? "\n" : "\r\n";
}

// Every line break of the value (CRLF, CR or LF) becomes a continuation, and the lines
// between are folded at 78. The folding alone would leave a text of one line as it is, a
// break at its end included, and that break before the header's own line end would end the
// headers there.
void add_header(std::string& message, const std::string& eol, const std::string& name,
                const std::string& value) {
    // A header line that begins with a space continues the one before, so the space after the line
    // end keeps the folded text within the same header.
    const Extended_string::word_wrap_options fold{
        .soft_limit = 78, .hard_limit = 998, .nl = eol + " "};
    // The name is joined on before wrapping so that it counts towards the first line's length.
    const std::string text = name + ": " + value;
    std::string_view rest = text;
    for (;;) {
        const std::size_t end = rest.find_first_of("\r\n");
        message += Extended_string::word_wrap(rest.substr(0, end), fold);
        if (end == std::string_view::npos) {
            break;
        }
        message += fold.nl;
        // CRLF is skipped as one break, a lone CR or LF as one character. "a\r\nb\nc" is therefore
        // wrapped as three pieces with a continuation between them.
        rest.remove_prefix(end + (rest.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    message += eol;
}

void add_list_header(std::string& message, const std::string& eol, const std::string& name,
                     const std::vector<std::string>& entries) {
    if (entries.empty()) {
        return;
    }
    std::string value = entries.front();
    for (size_t i = 1; i < entries.size(); ++i) {
        // Puts each further address on its own line. add_header finds this line end again and
        // replaces it with its own continuation, so the break stays inside the header.
        value += "," + eol + "   " + entries[i];
    }
    add_header(message, eol, name, value);
}

}  // namespace

void send(const std::vector<std::string>& recipients, const std::string& body,
          const send_options& o) {
    // Being static, the kind is looked up on the first send and kept for the life of the process;
    // a mail program exchanged later is not noticed until a restart.
    static const detail::program_kind kind = detail::kind_of(mail_program);
    detail::send_with(mail_program, kind, recipients, body, o);
}

namespace detail {

program_kind kind_of(const std::string& program) {
    try {
        const std::optional<std::string> target = Shell::run_one("readlink", {"-f", program});
        if (!target) {
            return program_kind::Other;
        }
        // The link is followed to its end and only the last part of the path counts: a target of
        // /usr/sbin/ssmtp gives "ssmtp".
        const std::string name = plinth::Plinth_filename::basename(*target);
        if (name == "ssmtp") {
            return program_kind::Ssmtp;
        }
        if (name == "sendmail.sendmail") {
            return program_kind::Sendmail;
        }
    } catch (...) {
        // Any trouble finding out means the common case.
    }
    return program_kind::Other;
}

std::string compose(program_kind kind, const std::vector<std::string>& recipients,
                    const std::string& body, const send_options& o) {
    const std::string eol = line_ending(kind);
    std::string message;
    // Only a first guess at the room needed; the string still grows when the headers take more
    // than that.
    message.reserve(2 * body.size());
    if (o.sender) {
        add_header(message, eol, "From", *o.sender);
    }
    add_list_header(message, eol, "To", recipients);
    if (o.subject) {
        add_header(message, eol, "Subject", *o.subject);
    }
    if (o.content_type) {
        add_header(message, eol, "Content-type", *o.content_type);
    }
    add_list_header(message, eol, "Cc", o.cc);
    add_list_header(message, eol, "Bcc", o.bcc);
    add_list_header(message, eol, "Reply-to", o.reply_to);
    // Each header has already ended its own line, so this one line end makes the empty line that
    // separates headers from body. The body follows as given, its own line breaks unconverted.
    message += eol;
    message += body;
    return message;
}

void send_with(const std::string& program, program_kind kind,
               const std::vector<std::string>& recipients, const std::string& body,
               const send_options& o) {
    // With -oi a line holding a single dot is ordinary text; without it, the program could take
    // such a line as the end of the message.
    Shell::run(program, {"-t", "-oi"}, {.input = compose(kind, recipients, body, o)});
}

}  // namespace detail

}  // namespace plinth_extended::Sendmail
