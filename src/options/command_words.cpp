// Reading a command line by the conventions of getopt_long, and the texts
// of the answers to it.
#include "options/options.h"

#include <cstdio>

namespace o1options {

namespace {

// Every program's own options.
const option help_option = {"help", 'h', false};
const option version_option = {"version", 'V', false};

// The option that a long name (or a prefix of one) names: an exact name
// wins, then a prefix of one name alone; null with the fault otherwise.
const option *find_long(std::span<const option> known, std::string_view name, std::string &fault)
{
    // The built-in options come first, so on an equal name they win over the program's own. The
    // result points either at them or into the caller's span, so it must not outlive the span's
    // storage.
    std::vector<const option *> all = {&help_option, &version_option};
    for (const option &o : known)
        all.push_back(&o);
    std::vector<const option *> prefixed;
    for (const option *o : all) {
        // An exact name returns at once, even after longer names were collected: with "input" and
        // "in" both known, --in is never ambiguous.
        if (o->name == name)
            return o;
        // An empty name, as in "--=5", would be a prefix of every option; the test leaves it
        // without candidates, so it is reported as unknown.
        if (!name.empty() && o->name.substr(0, name.size()) == name)
            prefixed.push_back(o);
    }
    if (prefixed.size() == 1)
        return prefixed[0];
    if (prefixed.empty()) {
        fault = "unknown option --" + std::string(name);
    } else {
        fault = "--" + std::string(name) + " is ambiguous: it may be";
        // With "verbose" known, --ver gives " --version or --verbose"; three candidates read "
        // --a, --b or --c".
        for (std::size_t i = 0; i < prefixed.size(); i++)
            fault += (i == 0 ? " --" : i + 1 == prefixed.size() ? " or --" : ", --") + std::string(prefixed[i]->name);
    }
    return nullptr;
}

// Null means no option has the letter, and the caller words the fault. The built-in letters are
// tested first, so a program's own option with the letter h or V is reachable only by its long
// name.
const option *find_letter(std::span<const option> known, char letter)
{
    if (letter == help_option.letter)
        return &help_option;
    if (letter == version_option.letter)
        return &version_option;
    for (const option &o : known)
        if (o.letter != 0 && o.letter == letter)
            return &o;
    return nullptr;
}

// Takes one option into the reading; true when the reading is decided.
bool take(reading &r, const option *o, std::string value)
{
    // The test compares addresses, so both find functions must return the built-in objects
    // themselves, not copies.
    if (o == &help_option || o == &version_option) {
        r.what = o == &help_option ? reading::outcome::help : reading::outcome::version;
        return true;
    }
    // The full name is stored whether the word gave a prefix or a letter. A repeated option adds
    // another entry, in order, and the caller decides which one counts.
    r.options.emplace_back(std::string(o->name), std::move(value));
    return false;
}

bool refuse_reading(reading &r, std::string fault)
{
    r.what = reading::outcome::fault;
    r.fault = std::move(fault);
    return true;
}

// The synopsis, each later line after "  or:  " as GNU programs print it,
// with its line end.
std::string synopsis_lines(const program &p)
{
    std::string text;
    for (char c : p.synopsis)
        text += c == '\n' ? std::string("\n  or:  ") : std::string(1, c);
    return text + "\n";
}

bool print(std::FILE *stream, const std::string &text)
{
    // The flush forces buffered text out, so a failed write, such as on a full disk, shows here
    // and can still change the exit status.
    return std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0 && !std::ferror(stream);
}

} // namespace

reading read_words(std::span<const option> known, int argc, const char *const *argv)
{
    reading r;
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        std::string_view word = argv[i];
        // A lone "-" is an operand. A negative number such as "-5" is read as letters unless it
        // follows "--" or is taken as an option's value.
        if (options_end || word.size() < 2 || word[0] != '-') {
            r.operands.emplace_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word[1] == '-') {
            std::string_view body = word.substr(2);
            std::size_t equals = body.find('=');
            std::string_view name = body.substr(0, equals);
            std::string fault;
            const option *o = find_long(known, name, fault);
            if (o == nullptr) {
                refuse_reading(r, fault);
                return r;
            }
            std::string value;
            // The test is for the sign, not for a non-empty value: "--name=" gives an empty value
            // and leaves the next word alone. Only the first sign splits, so "--name=a=b" gives
            // "a=b".
            if (equals != std::string_view::npos) {
                if (!o->takes_value) {
                    refuse_reading(r, "--" + std::string(o->name) + " takes no value");
                    return r;
                }
                value = body.substr(equals + 1);
            } else if (o->takes_value) {
                if (i + 1 == argc) {
                    refuse_reading(r, "--" + std::string(o->name) + " needs a value");
                    return r;
                }
                // The next word is taken whatever it looks like, even "--" or "--help", and the
                // increment keeps it from being read again.
                value = argv[++i];
            }
            if (take(r, o, std::move(value)))
                return r;
            continue;
        }
        // One or more letters; the first that takes a value takes the rest
        // of the word, or the next word.
        for (std::size_t at = 1; at < word.size(); at++) {
            const option *o = find_letter(known, word[at]);
            if (o == nullptr) {
                refuse_reading(r, "unknown option -" + std::string(1, word[at]));
                return r;
            }
            std::string value;
            if (o->takes_value) {
                // An equals sign has no special meaning after a letter: "-x=5" gives the value
                // "=5".
                if (at + 1 < word.size()) {
                    value = word.substr(at + 1);
                } else if (i + 1 < argc) {
                    value = argv[++i];
                } else {
                    refuse_reading(r, std::string(1, '-') + word[at] + " needs a value");
                    return r;
                }
                // This ends the loop over letters, since the rest of the word was the value; the
                // option itself is still recorded below.
                at = word.size();
            }
            if (take(r, o, std::move(value)))
                return r;
        }
    }
    return r;
}

std::string help_text(const program &p)
{
    return "Usage: " + synopsis_lines(p) + std::string(p.help) +
           "\nReport bugs to the o1tables developers, on the issue tracker of the repository\n"
           "that o1tables came from, with the command line and what it printed.\n";
}

std::string version_text(const program &p)
{
    // The package's name after a tool's own, as GNU programs print it.
    std::string name = p.name == "o1tables" ? std::string(p.name) : std::string(p.name) + " (o1tables)";
    return name + " " + std::string(p.version) +
           "\n"
           "Copyright (c) the o1tables developers.\n"
           "License MIT: free to use, copy, change and share, with no warranty;\n"
           "the LICENSE file that comes with o1tables gives the terms.\n";
}

std::string fault_text(const program &p, std::string_view fault)
{
    return std::string(p.name) + ": " + std::string(fault) + "\nUsage: " + synopsis_lines(p) + "(" +
           std::string(p.name) + " --help tells more)\n";
}

int answer(const program &p, const reading &r)
{
    switch (r.what) {
    case reading::outcome::help:
    case reading::outcome::version:
        if (print(stdout, r.what == reading::outcome::help ? help_text(p) : version_text(p)))
            return 0;
        std::fprintf(stderr, "%s: cannot write to the standard output\n", std::string(p.name).c_str());
        return 1;
    case reading::outcome::fault:
        return refuse(p, r.fault);
    case reading::outcome::proceed:
        break;
    }
    return 0;
}

int refuse(const program &p, std::string_view fault)
{
    // A failed write is ignored here, as no other stream is left to report it on; the status stays
    // 2.
    print(stderr, fault_text(p, fault));
    return 2;
}

} // namespace o1options
