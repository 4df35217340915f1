// What `cmake --install` leaves in a prefix: every file that the list of
// docs/c-and-fortran.md names and nothing else, and the manual pages as man
// renders them, each with every option of its program's own --help.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build installed once into a scratch prefix, for every test here.
struct installed {
    std::string dir = make_scratch();
    std::string prefix = dir + "/prefix";
    int status = 0;
    std::string log;
    installed()
    {
        status = std::system(("'" CMAKE_COMMAND "' --install '" O1_BUILD_DIR "' --prefix '" + prefix + "' > '" + dir +
                              "/log' 2>&1")
                                 .c_str());
        log = read_file(dir + "/log");
    }
    ~installed() { remove_scratch(dir); }
};

const installed &prefix()
{
    static installed i;
    return i;
}

// The files under the prefix, relative to it.
std::set<std::string> files_under(const std::string &root)
{
    std::set<std::string> files;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.insert(fs::relative(e.path(), root).string());
    return files;
}

// "a/{b,c}" as "a/b" and "a/c".
std::vector<std::string> expanded(const std::string &path)
{
    std::size_t open = path.find('{'), close = path.find('}');
    if (open == std::string::npos || close == std::string::npos)
        return {path};
    std::vector<std::string> all;
    std::string inside = path.substr(open + 1, close - open - 1);
    for (std::size_t from = 0;;) {
        std::size_t comma = inside.find(',', from);
        all.push_back(path.substr(0, open) + inside.substr(from, comma - from) + path.substr(close + 1));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return all;
}

// The paths that the list after "This installs the following" names in
// backquotes, with the library directory of this build for "lib/"; a path
// that ends with "/" is a directory.
std::vector<std::string> listed_paths()
{
    std::string doc = read_file(O1_SOURCE_DIR "/docs/c-and-fortran.md");
    std::size_t from = doc.find("This installs the following");
    EXPECT_NE(from, std::string::npos);
    from = doc.find("\n- ", from);
    std::size_t to = doc.find("\n\n", from);
    std::string list = doc.substr(from, to - from);
    std::vector<std::string> paths;
    for (std::size_t at = list.find('`'); at != std::string::npos; at = list.find('`', at + 1)) {
        std::size_t end = list.find('`', at + 1);
        std::string path = list.substr(at + 1, end - at - 1);
        at = end;
        if (path.find('/') == std::string::npos)
            continue;
        if (std::size_t py = path.find("python3.X/"); py != std::string::npos) {
#ifdef O1_PYTHON_DIR
            path = O1_PYTHON_DIR "/" + path.substr(py + 10 + std::string("site-packages/").size());
#else
            continue; // no Python module in this build
#endif
        } else if (path.rfind("lib/", 0) == 0)
            path = O1_INSTALL_LIBDIR + path.substr(3);
        for (const std::string &p : expanded(path))
            paths.push_back(p);
    }
    return paths;
}

TEST(Installed, AreTheFilesTheDocsList)
{
    const installed &i = prefix();
    ASSERT_EQ(i.status, 0) << i.log;
    std::set<std::string> files = files_under(i.prefix);
    std::vector<std::string> listed = listed_paths();
    ASSERT_GE(listed.size(), 15u);
    std::set<std::string> covered;
    for (const std::string &path : listed) {
#ifndef O1_MAN_PAGES
        if (path.rfind("share/man/", 0) == 0)
            continue; // no help2man at build time: no manual pages
#endif
        bool found = false;
        for (const std::string &f : files) {
            if (f == path || (path.back() == '/' && f.rfind(path, 0) == 0)) {
                covered.insert(f);
                found = true;
            }
        }
        EXPECT_TRUE(found) << path << " is listed but not installed";
    }
    for (const std::string &f : files)
        EXPECT_TRUE(covered.count(f)) << f << " is installed but not listed";
    for (const char *program : {"bin/o1tables", "bin/o1check", "bin/o1plot"}) {
        fs::perms p = fs::status(i.prefix + "/" + program).permissions();
        EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none) << program;
    }
}

TEST(Installed, ManualPagesRenderWithEveryOptionOfTheirProgram)
{
#ifndef O1_MAN_PAGES
    GTEST_SKIP() << "help2man was not found at build time: no manual pages";
#else
    if (std::system("command -v man > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no man on this machine (Debian: apt-get install man-db)";
    const installed &i = prefix();
    ASSERT_EQ(i.status, 0) << i.log;
    for (const std::string program : {"o1tables", "o1check", "o1plot"}) {
        SCOPED_TRACE(program);
        std::string page = i.prefix + "/share/man/man1/" + program + ".1";
        std::string text = i.dir + "/" + program + ".txt", warnings = i.dir + "/" + program + ".warnings";
        ASSERT_EQ(std::system(("MANWIDTH=80 man --warnings -E ascii -l '" + page + "' 2> '" + warnings +
                               "' > '" + text + "'")
                                  .c_str()),
                  0);
        EXPECT_EQ(read_file(warnings), "");
        std::string rendered = read_file(text);
        for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "REPORTING BUGS", "COPYRIGHT",
                                    "SEE ALSO"})
            EXPECT_NE(rendered.find(std::string(1, '\n') + section + "\n"), std::string::npos) << section << rendered;
        EXPECT_NE(rendered.find("\nNAME\n       " + program + " "), std::string::npos) << rendered;
        program_run help = run_tool_in(i.dir, (i.prefix + "/bin/" + program).c_str(), "--help");
        ASSERT_EQ(help.status, 0);
        std::vector<std::string> options = listed_options(help.out);
        EXPECT_GE(options.size(), 2u) << help.out;
        std::size_t listed = rendered.find("\nOPTIONS\n");
        for (const std::string &option : options)
            EXPECT_NE(rendered.find(" " + option, listed), std::string::npos) << option << " is not in the page";
        // The package and its version at the foot of the page.
        EXPECT_NE(rendered.find("\no1tables " O1TABLES_VERSION " "), std::string::npos) << rendered;
    }
#endif
}

} // namespace
