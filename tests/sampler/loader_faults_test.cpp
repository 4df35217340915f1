// The loader's own faults: text that never ends or is no table at all, a
// path that is no regular file, a loss the program never writes, a memory
// limit, a deleted map line, a changed area, edges a little beyond [-1, 1],
// the messages and the distribution's parameter under a locale whose
// decimal sign is a comma, and the margins of the map, the cover and the
// end edges by tables just inside and just outside.
#include "sampler_support.h"
#include "format/capacities.h"
#include "format/density_integral.h"
#include "format/lookup_index.h"
#include "format/result_lines.h"
#include "tight/tight.h"
#include "kinds/kinds.h"
#include "o1tables/random.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <streambuf>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using o1tables::table_error;

// The message of the loader's refusal, or "" when it loads.
std::string refusal(const std::string &text)
{
    try {
        o1tables::read_table(text);
    } catch (const table_error &e) {
        return e.what();
    }
    return "";
}

std::string without_line(const std::string &text, int number)
{
    std::vector<std::string> lines = split_lines(text);
    lines.erase(lines.begin() + (number - 1));
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

std::string with_line(const std::string &text, int number, const std::string &line)
{
    std::vector<std::string> lines = split_lines(text);
    lines[static_cast<std::size_t>(number - 1)] = line;
    std::string out;
    for (const std::string &l : lines)
        out += l + "\n";
    return out;
}

// A locale whose decimal sign is a comma, made from glibc's German
// source in a scratch directory for the test program's life, as the C
// library's setlocale sees it; its name, or "" where localedef cannot make
// it.
std::string comma_locale()
{
    static const std::string name = [] {
        static const std::string dir = make_scratch();
        const std::string made = "localedef -i de_DE -f ISO-8859-1 '" + dir + "/de_DE' > /dev/null 2>&1";
        if (std::system(made.c_str()) != 0)
            return std::string();
        ::setenv("LOCPATH", dir.c_str(), 1);
        return std::string("de_DE");
    }();
    return name;
}

// A stream of one byte repeated without end, counting what is read of it.
class endless : public std::streambuf {
public:
    explicit endless(char c) : block_(1 << 16, c) {}
    std::size_t served = 0;

protected:
    int_type underflow() override
    {
        served += block_.size();
        setg(block_.data(), block_.data(), block_.data() + block_.size());
        return traits_type::to_int_type(block_[0]);
    }

private:
    std::string block_;
};

// Text without end is refused at the line where the fault stands, after
// reading no more than a block and a line of it.
TEST(LoaderFaults, EndlessTextIsRefusedAtItsFirstLine)
{
    struct {
        char byte;
        const char *message;
    } cases[] = {
        {'\n', "O1.res:1: expected the title \"-> O(1) with H0=<number> -> H_max=<number> and loss=<number>%\", found \"\""},
        {'\0', "O1.res:1: the line is longer than 4096 characters, where the title should stand"},
        {'7', "O1.res:1: the line is longer than 4096 characters, where the title should stand"},
    };
    for (const auto &c : cases) {
        endless source(c.byte);
        std::istream in(&source);
        try {
            o1tables::read_table(in);
            ADD_FAILURE() << "loaded endless text of " << int(c.byte);
        } catch (const table_error &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_EQ(e.line(), 1);
        }
        EXPECT_LE(source.served, std::size_t(3) << 20) << int(c.byte);
    }
}

// Each line of the layout replaced by a wrong one is refused with the line
// it should be, in the words of the writer's pattern; the FORTRAN lines in
// double precision literals are read as the default REAL ones.
TEST(LoaderFaults, AWrongLineIsNamedWithItsPattern)
{
    const struct {
        int line;
        const char *message;
    } cases[] = {
        {1, "expected the title \"-> O(1) with H0=<number> -> H_max=<number> and loss=<number>%\", found \"x\""},
        {2, "expected a line of dashes \"------------------------------------------------------\", found \"x\""},
        {3, "expected the heading \"----> 1. copy these lines (do not remove!) -----------------\", found \"x\""},
        {4, "expected the heading \"--> a. in C: at the beginning of the main program\", found \"x\""},
        {5, "expected the number of bins \"#define Nd_poi                   <integer>    // nb of points of each histogram\", found \"x\""},
        {6, "expected the number of histograms \"#define N_histogram              <integer>    // nb of histograms\", found \"x\""},
        {7, "expected the map size \"#define N_H_max                 <integer>    // real H -> (int) -> value of H of histogram\", found \"x\""},
        {8, "expected a dash \"-\", found \"x\""},
        {9, "expected the heading \"--> b. in FORTRAN: replace everywhere\", found \"x\""},
        {10, "expected the FORTRAN sizes \"PARAMETER(Nd_poi=<integer>,N_hist=<integer>,N_O_m=<integer>)\", found \"x\""},
        {11, "expected a dash \"-\", found \"x\""},
        {12, "expected the heading \"----> 2. copy these lines at the beginning of the subroutine FA_O1 --\", found \"x\""},
        {13, "expected the heading \"--> a. In C\", found \"x\""},
        {14, "expected the first line of the lookup code \"if(h<<number> ) j=<integer>+(int)(h/<number>);\", found \"x\""},
        {15, "expected a line of the lookup code \"else if(h<<number> ) j=<integer>+(int)(h/<number>);\" or its end \"else {printf(\"H must be < <number>\\n\"); exit(-1);}\", found \"x\""},
        {16, "expected a dash \"-\", found \"x\""},
        {17, "expected the heading \"--> b. In FORTRAN\", found \"x\""},
        {18, "expected a line of the lookup code in FORTRAN \"IF(h.LT.<number> ) THEN\", found \"x\""},
        {19, "expected a line of the lookup code in FORTRAN \"\\t j=<integer>+int(h/<number>)\", found \"x\""},
        {20, "expected the end of the FORTRAN code \"ELSE\", found \"x\""},
        {21, "expected the end of the FORTRAN code \"\\tWRITE(6,*) \"H must be < <number>\"\", found \"x\""},
        {22, "expected the end of the FORTRAN code \"\\tSTOP\", found \"x\""},
        {23, "expected the end of the FORTRAN code \"ENDIF\", found \"x\""},
        {24, "expected the end-of-copy line \"$------------------- end copy ------------------------\", found \"x\""},
        {25, "expected the number of map pairs \"<integer>\", found \"x\""},
        {26, "expected map pair 1 of 5, a lookup index and a histogram \"<integer> <integer>\", found \"x\""},
        {31, "expected the number of the last histogram \"<integer>\", found \"x\""},
        {32, "expected the record of histogram 0 \"<integer> <number> <integer> <number> <number>\", found \"x\""},
        {33, "expected edge x[0] of histogram 0 \"<number>\", found \"x\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(with_line(small_text(), c.line, "x")), "O1.res:" + std::to_string(c.line) + ": " + c.message);
    std::string d0 = with_line(with_line(small_text(), 18, "IF(h.LT.2.000000D0 ) THEN "), 19, "\t j=0+int(h/0.400000D0)");
    EXPECT_EQ(refusal(d0), "");
}

// The loader's refusal of a path, or "" when it loads.
std::string load_refusal(const std::string &path)
{
    try {
        o1tables::load_table(path);
    } catch (const table_error &e) {
        EXPECT_EQ(e.line(), 0) << path;
        return e.what();
    }
    return "";
}

// Only a regular file is read: a directory, a device, a FIFO without a
// writer (whose open would wait for one) or a socket is a table_error that
// says what it is, at once.  The loads run in a child process that is
// killed if it waits, so that a loader that blocks fails the test.
TEST(LoaderFaults, OnlyARegularFileIsReadAndNothingWaits)
{
    in_scratch s;
    ASSERT_EQ(::mkdir("tables", 0755), 0);
    ASSERT_EQ(::mkfifo("fifo.res", 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.res");
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::symlink("fifo.res", "link.res"), 0);
    const std::string expected = "tables: cannot read the file: Is a directory\n"
                                 "fifo.res: cannot read the file: it is a FIFO (named pipe), not a regular file\n"
                                 "link.res: cannot read the file: it is a FIFO (named pipe), not a regular file\n"
                                 "/dev/null: cannot read the file: it is a character device, not a regular file\n"
                                 "/dev/zero: cannot read the file: it is a character device, not a regular file\n"
                                 "socket.res: cannot open the file: No such device or address\n";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string said;
        for (const char *path : {"tables", "fifo.res", "link.res", "/dev/null", "/dev/zero", "socket.res"})
            said += load_refusal(path) + "\n";
        const ssize_t written = ::write(out[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    ::close(out[1]);
    int status = 0;
    pid_t ended = 0;
    for (int tenths = 0; tenths < 300 && ended == 0; tenths++) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            ::usleep(100000);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the loader waited for 30 s";
    }
    std::string said;
    char buf[512];
    for (ssize_t got; (got = ::read(out[0], buf, sizeof buf)) > 0;)
        said.append(buf, static_cast<std::size_t>(got));
    ::close(out[0]);
    ::close(sock);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, expected);
}

// Line 1's loss is one the program writes, from 1 % (the dialog's least,
// which the file shows as 1.000000 even where its round trip through the
// planning files leaves it a hair below) to 10000 % (the largest of any
// kind); anything else would make a check of the losses against it
// meaningless.  The extremes of each kind load.
TEST(LoaderFaults, ALossTheProgramNeverWritesIsRefused)
{
    const std::string title_head = "-> O(1) with H0=0.000000 -> H_max=2.000000 and loss=";
    ASSERT_EQ(split_lines(small_text())[0], title_head + "100.000000%");
    const struct {
        const char *loss;
        const char *shown; // "" when it loads
    } cases[] = {
        {"1e308", "1e+308"}, {"-5", "-5"},  {"0", "0"}, {"0.999999", "0.999999"}, {"10000.000001", "10000.000001"},
        {"1.000000", ""},    {"0.99999999999998", ""},  {"10000.000000", ""},     {"300", ""},
    };
    for (const auto &c : cases) {
        const std::string said = refusal(with_line(small_text(), 1, title_head + c.loss + "%"));
        if (*c.shown == '\0')
            EXPECT_EQ(said, "") << c.loss;
        else
            EXPECT_EQ(said, std::string("O1.res:1: the loss ") + c.shown +
                                "% is not one the program writes (1.000000% to 10000.000000%)")
                << c.loss;
    }
    EXPECT_LE(plain_kind.largest_loss, o1format::largest_loss_percent);
    EXPECT_LE(tight_kind.largest_loss, o1format::largest_loss_percent);
    EXPECT_EQ(refusal(result_text("0", "2", "1")), "");
    EXPECT_EQ(refusal(result_text("0", "2", "300")), "");
    EXPECT_EQ(refusal(result_text("0", "2", "10000", "--tight")), "");
}

// A table too large for the memory the process may take is a table_error
// at the line where the memory ran out, not std::bad_alloc.  In a child
// process whose address space is limited to 64 MB over what it has: the
// records of 100 histograms of 100001 bins take 160 MB of cells.
TEST(LoaderFaults, MemoryLimitIsATableErrorAtTheLine)
{
#if defined(O1_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve address space beyond any small limit";
#else
    std::vector<std::string> lines = split_lines(small_text());
    lines[4] = "#define Nd_poi                   100001    // nb of points of each histogram";
    lines[5] = "#define N_histogram              99    // nb of histograms";
    lines[9] = "PARAMETER(Nd_poi=100001,N_hist=99,N_O_m=10)";
    std::string text;
    for (int i = 0; i < 30; i++)
        text += lines[static_cast<std::size_t>(i)] + "\n";
    text += "99\n";
    for (int k = 0; k < 100; k++) {
        text += std::to_string(k) + " 0.000000 100001 0.100000 2.0000000000000000e-05\n";
        for (int i = 0; i <= 100001; i++)
            text += "0\n";
    }
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlim_t now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        struct rlimit limit = {now + (64u << 20), now + (64u << 20)};
        setrlimit(RLIMIT_AS, &limit);
        try {
            o1tables::read_table(text);
        } catch (const table_error &e) {
            _exit(std::string(e.what()) == "O1.res:32: not enough memory to hold the table read so far" ? 0 : 2);
        } catch (const std::bad_alloc &) {
            _exit(3);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another message, 3: bad_alloc, 4: loaded";
#endif
}

// A deleted map line is named by the lookup index it held, at the line
// where it stood (the small plan's pairs are lines 26 to 30, index 0 to 4).
TEST(LoaderFaults, DeletedMapLineNamesItsIndex)
{
    struct {
        int line;
        const char *message;
    } cases[] = {
        {26, "O1.res:26: missing map entry: no pair for the lookup index 0 (H from 0 to 0.40000000000000002)"},
        {28, "O1.res:28: missing map entry: no pair for the lookup index 2 (H from 0.80000000000000004 to "
             "1.2000000000000002)"},
        {30, "O1.res:30: missing map entry: no pair for the lookup index 4 (H from 1.6000000000000001 to 2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(without_line(small_text(), c.line)), c.message) << c.line;
}

// An area changed in its sixth digit no longer gives the record's loss;
// the unchanged file loads.
TEST(LoaderFaults, AreaChangedInTheSixthDigitShows)
{
    EXPECT_EQ(refusal(small_text()), "");
    EXPECT_EQ(refusal(with_line(small_text(), 41, "1 0.400000 7 6.043437 2.0855574848819924e-01")),
              "O1.res:41: the area 0.20855574848819924 of histogram 1 gives the loss 6.044454%, the record says "
              "6.043437%");
}

// Edges up to 1e-12 beyond -1 and 1 are accepted, and the draws stay in
// [-1, 1[: in a --tight table to 10^6 with every first edge at
// -1.0000000000009999, every last at 1.0000000000009999 and every area
// (and loss) raised by 5e-4, so that the envelopes cover the density even
// over the file's own edges, 2 * 10^7 draws near H_max (where about one in
// 10^6 would fall beyond 1 if the edges were held as the file has them)
// and 10^6 at H = 0 with fill.
TEST(LoaderFaults, EdgesJustBeyondTheEndsStillDrawInside)
{
    std::vector<std::string> lines = split_lines(result_text("0", "1000000", "10", "--tight"));
    const int n = std::stoi(lines[4].substr(std::string("#define Nd_poi").size()));
    std::size_t count = 0;
    while (lines[count] != "$------------------- end copy ------------------------")
        count++;
    count += 2 + std::stoul(lines[count + 1]);
    const int histograms = std::stoi(lines[count]) + 1;
    for (int k = 0; k < histograms; k++) {
        std::size_t record = count + 1 + static_cast<std::size_t>(k) * static_cast<std::size_t>(n + 2);
        double H = 0, loss = 0, area = 0;
        int number = 0, bins = 0;
        ASSERT_EQ(std::sscanf(lines[record].c_str(), "%d %lf %d %lf %lf", &number, &H, &bins, &loss, &area), 5);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d %f %d %f %20.16e", number, H, bins, ((1.0 + loss / 100.0) * 1.0005 - 1.0) * 100.0,
                      area * 1.0005);
        lines[record] = buf;
        lines[record + 1] = "-1.0000000000009999e+00";
        lines[record + 1 + static_cast<std::size_t>(n)] = "1.0000000000009999e+00";
    }
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    auto t = o1tables::read_table(text);
    EXPECT_EQ(o1tables::edges_of(*t, 0).front(), -1.0);
    EXPECT_EQ(o1tables::edges_of(*t, t->N_histogram).back(), 1.0);
    std::mt19937_64 gen(99);
    o1tables::o1_distribution d(t, 999999.0);
    long outside = 0;
    for (int i = 0; i < 20000000; i++) {
        double x = d(gen);
        outside += x >= 1.0 || x < -1.0;
    }
    EXPECT_EQ(outside, 0);
    std::vector<double> H(1000000, 0.0), x(H.size());
    d.fill(gen, H, x);
    for (double v : x)
        outside += v >= 1.0 || v < -1.0;
    EXPECT_EQ(outside, 0);
}

// The parameter is written and read in the classic notation, exactly,
// whatever the stream's and the global locale: here one with a decimal
// comma and a dot between thousands (and any installed one that has them).
struct comma_decimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(LoaderFaults, ParameterTextIgnoresTheLocale)
{
    auto table = o1tables::read_table(default_text());
    std::vector<std::locale> locales = {std::locale(std::locale::classic(), new comma_decimal)};
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        try {
            locales.push_back(std::locale(name));
        } catch (const std::runtime_error &) {
        }
    }
    for (const std::locale &loc : locales) {
        std::locale before = std::locale::global(loc);
        for (double H : {123.456, std::nextafter(3.0, 4.0), 0.1, 199.99999999999997}) {
            o1tables::o1_distribution a(table, H), b(table);
            std::stringstream s;
            s.imbue(loc);
            s << a;
            EXPECT_EQ(s.str().find(','), std::string::npos) << s.str();
            double read = 0.0;
            const std::string written = s.str();
            std::from_chars(written.data(), written.data() + written.size(), read);
            EXPECT_EQ(read, H) << written;
            s >> b;
            EXPECT_FALSE(s.fail()) << s.str();
            EXPECT_EQ(b.H(), H) << s.str();
        }
        // Text that is no number, or a number outside the table, sets failbit
        // and keeps H.
        for (const char *text : {"abc", "250", ",5"}) {
            o1tables::o1_distribution b(table, 3.0);
            std::stringstream s(text);
            s.imbue(loc);
            s >> b;
            EXPECT_TRUE(s.fail()) << text;
            EXPECT_EQ(b.H(), 3.0) << text;
        }
        std::locale::global(before);
    }
}

// The messages of the loader and of the draws that name numbers, under
// the process's locale.
std::vector<std::string> messages_with_numbers()
{
    std::vector<std::string> said;
    const std::string &text = small_text();
    said.push_back(refusal(with_line(text, 1, "-> O(1) with H0=-0.500000 -> H_max=2.000000 and loss=100.000000%")));
    said.push_back(refusal(with_line(text, 1, "-> O(1) with H0=0.000000 -> H_max=2.000000 and loss=0.5%")));
    said.push_back(refusal(with_line(text, 33, "-0.75")));
    auto table = o1tables::read_table(text);
    o1tables::o1_distribution d(table);
    o1tables::xoshiro256ss g(1);
    for (double H : {2.5, -0.125}) {
        try {
            d(g, o1tables::o1_distribution::param_type(H));
            said.push_back("drew");
        } catch (const std::domain_error &e) {
            said.push_back(e.what());
        }
    }
    return said;
}

// Whatever the process's locale, the messages show their numbers with a
// decimal point, as in the classic locale.
TEST(LoaderFaults, MessagesUseTheClassicLocalesDigits)
{
    const std::vector<std::string> classic = messages_with_numbers();
    EXPECT_EQ(classic[0], "O1.res:1: H0 -0.500000 is negative: the lookup code does not serve negative field values");
    EXPECT_EQ(classic[1], "O1.res:1: the loss 0.5% is not one the program writes (1.000000% to 10000.000000%)");
    EXPECT_EQ(classic[2], "O1.res:33: the first edge of histogram 0 is -0.75, not -1");
    EXPECT_EQ(classic[3], "H=2.5 is outside the range [0.000000, 2.000000[ of the table O1.res");
    EXPECT_EQ(classic[4], "H=-0.125 is outside the range [0.000000, 2.000000[ of the table O1.res");
    const std::string name = comma_locale();
    if (name.empty())
        GTEST_SKIP() << "localedef cannot make a locale with a decimal comma here";
    ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%f", 1.5);
    const std::vector<std::string> local = messages_with_numbers();
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(shown, "1,500000") << "the locale has no decimal comma";
    EXPECT_EQ(local, classic);
}

// ---- the margins, each by a table just inside and one just outside ------
//
// A histogram may lie o1format::served_margin above the lowest field value
// of an index it serves, its envelope must cover the density at that lowest
// field value too, and an end edge counts as -1 or 1 within 1e-12.  The
// table: H0 = 40.199999 to H_max = 40.35 in one lookup line of the step
// 0.3, whose indices 0 and 1 start at H0 and at 40.199999999999996, the
// lowest double that 134 steps of 0.3 reach.  Histogram 0 lies at H0 and
// serves index 0, histogram 1 at 40.2, a double above where index 1
// starts, and serves it.  Both envelopes are laid as --tight lays them.

namespace margins {

const int bins = 8;
const double H0 = 40.199999;
const double H_max = 40.35;
const o1format::lookup_line line = {H_max, -133, 0.3};

// What a record of the table is made of.
struct record {
    double H;
    std::vector<double> x;
    double a;
};

double density(double H, double x)
{
    return std::exp((x - 1.0) * H);
}

// The tight envelope at H, its area raised by `raise` (a fraction) or, for
// a raise of 0, lowered to the least area whose every height still covers
// the density at H itself.
record envelope_at(double H, double raise)
{
    record r{H, std::vector<double>(bins + 1), 0.0};
    r.a = tight_envelope(H, bins, r.x.data()) * (1.0 + raise);
    if (raise == 0.0) {
        r.a = 0.0;
        for (int i = 0; i < bins; i++)
            r.a = std::max(r.a, density(H, r.x[i + 1]) * (r.x[i + 1] - r.x[i]));
        for (int i = 0; i < bins; i++)
            while (r.a / (r.x[i + 1] - r.x[i]) < density(H, r.x[i + 1]))
                r.a = std::nextafter(r.a, 2.0);
    }
    return r;
}

std::string table_text(const std::vector<record> &records)
{
    std::string text = o1format::result_head(H0, H_max, 60.0, bins, 1, 7) + o1format::lookup_code({line}, H_max) +
                       "2\n0 0\n1 1\n1\n";
    for (std::size_t k = 0; k < records.size(); k++) {
        const record &r = records[k];
        double loss = (bins * r.a / o1format::density_integral(r.H) - 1.0) * 100.0;
        std::string lines;
        o1format::histogram_record(lines, static_cast<int>(k), r.H, bins, loss, r.a, r.x.data());
        text += lines;
    }
    return text;
}

// The lines of the table: the pair of index 1, histogram 0's first and last
// edges, histogram 1's record.
const int pair_1_line = 27;
const int first_edge_line = 30;
const int last_edge_line = 38;
const int record_1_line = 39;

} // namespace margins

using namespace margins;

TEST(CheckMargins, TheTableIsWhatItSays)
{
    EXPECT_EQ(o1format::index_in_line(line, H0), 0);
    EXPECT_EQ(o1format::index_in_line(line, 40.2), 1);
    EXPECT_EQ(o1format::index_in_line(line, std::nextafter(H_max, 0.0)), 1);
    double start = o1format::lowest_of_index(line, 1);
    EXPECT_LT(start, 40.2);
    EXPECT_GT(start, 40.2 - o1format::served_margin);
}

TEST(CheckMargins, AHistogramWithinTheServedMarginServesItsIndex)
{
    // Just inside: a double above the index's lowest field value; just
    // outside: one step of the six decimals above (its area raised so that
    // it covers the density there all the same).
    EXPECT_EQ(refusal(table_text({envelope_at(H0, 1e-12), envelope_at(40.2, 1e-12)})), "");
    EXPECT_EQ(refusal(table_text({envelope_at(H0, 1e-12), envelope_at(40.200001, 1e-5)})),
              "O1.res:" + std::to_string(pair_1_line) +
                  ": the lookup index 1 serves H from 40.199999999999996 but names the histogram 1 at "
                  "H=40.200001, above it");
}

TEST(CheckMargins, AnEnvelopeCoversTheDensityAtTheLowestHItServes)
{
    // Just outside: histogram 1's envelope covers the density at its own H
    // exactly, and so not at the double below, where its index starts;
    // just inside: its area raised by 1e-12.
    record exact = envelope_at(40.2, 0.0);
    std::string fault = refusal(table_text({envelope_at(H0, 1e-12), exact}));
    EXPECT_EQ(fault.find("O1.res:" + std::to_string(record_1_line) + ": height below the density: bin "), 0u)
        << fault;
    EXPECT_NE(fault.find(" of histogram 1 has the height "), std::string::npos) << fault;
    EXPECT_NE(fault.find(", the density at H=40.199999999999996, the lowest H it serves, reaches "),
              std::string::npos)
        << fault;
    record raised = exact;
    raised.a = exact.a * (1.0 + 1e-12);
    EXPECT_EQ(refusal(table_text({envelope_at(H0, 1e-12), raised})), "");
}

TEST(CheckMargins, AnEndEdgeCountsAsTheEndWithin1e12)
{
    const std::string text = table_text({envelope_at(H0, 1e-12), envelope_at(40.2, 1e-12)});
    struct {
        int line;
        const char *edge;
        const char *refusal;
    } cases[] = {
        {first_edge_line, "-1.0000000000009999e+00", ""},
        {last_edge_line, "1.0000000000009999e+00", ""},
        {first_edge_line, "-1.0000000000020000e+00", "the first edge of histogram 0 is -1.000000000002, not -1"},
        {last_edge_line, "1.0000000000020000e+00", "the last edge of histogram 0 is 1.000000000002, not 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusal(with_line(text, c.line, c.edge)),
                  *c.refusal ? "O1.res:" + std::to_string(c.line) + ": " + c.refusal : std::string())
            << c.edge;
}

} // namespace
