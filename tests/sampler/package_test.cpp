// The installed library as a user's CMake project finds it: install the
// build into a scratch prefix, build the example against it with
// find_package(o1tables), and run it; the library's directory added alone
// to a user's project, which brings the format room with it; and a user's
// program built with -O3 -march=native -ffast-math, whose draws must stay
// exact and whose field values outside the table must still be refused.
#include "draw_checks.h"
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

#ifndef O1_SANITIZED
int run(const std::string &command, const std::string &log)
{
    return std::system((command + " > '" + log + "' 2>&1").c_str());
}

// Installs the build into dir/prefix and configures the consumer project
// in dir/build against it with the extra CMake arguments `args`; "" when
// both went well, else their log.
std::string install_and_configure(const std::string &dir, const std::string &args)
{
    const std::string cmake = CMAKE_COMMAND;
    const std::string log = dir + "/log";
    if (run("'" + cmake + "' --install '" O1_BUILD_DIR "' --prefix '" + dir + "/prefix'", log) != 0 ||
        run("'" + cmake + "' -S '" O1_SOURCE_DIR "/tests/sampler/consumer' -B '" + dir +
                "/build' -DCMAKE_PREFIX_PATH='" + dir + "/prefix' " + args,
            log) != 0)
        return "failed:\n" + read_file(log);
    return "";
}
#endif

TEST(Package, AUserProjectFindsAndLinksTheInstalledLibrary)
{
#ifdef O1_SANITIZED
    GTEST_SKIP() << "the sanitized build is not installed for users";
#else
    std::string dir = make_scratch();
    std::string cmake = CMAKE_COMMAND;
    std::string log = dir + "/log";
    ASSERT_EQ(install_and_configure(dir, "-DEXAMPLE_SOURCE='" O1_SOURCE_DIR "/examples/heat_bath.cpp'"), "");
    ASSERT_EQ(run("'" + cmake + "' --build '" + dir + "/build'", log), 0) << read_file(log);
    program_run r = run_tool_in(dir, (dir + "/build/heat_bath").c_str(), "O1.res 2 10", default_text());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("exact coth(K) - 1/K = 0.53731"), std::string::npos) << r.out;
    remove_scratch(dir);
#endif
}

TEST(Package, AUserProjectAddsTheLibrarysDirectoryAlone)
{
#ifdef O1_SANITIZED
    GTEST_SKIP() << "the sanitized build is not built for users";
#else
    std::string dir = make_scratch();
    std::string cmake = CMAKE_COMMAND;
    std::string log = dir + "/log";
    ASSERT_EQ(run("'" + cmake + "' -S '" O1_SOURCE_DIR "/tests/sampler/consumer' -B '" + dir +
                      "/build' -DO1TABLES_SOURCE='" O1_SOURCE_DIR "' -DO1TABLES_INSTALL=OFF -DEXAMPLE_SOURCE='" O1_SOURCE_DIR
                      "/examples/heat_bath.cpp'",
                  log),
              0)
        << read_file(log);
    ASSERT_EQ(run("'" + cmake + "' --build '" + dir + "/build' -j2", log), 0) << read_file(log);
    program_run r = run_tool_in(dir, (dir + "/build/heat_bath").c_str(), "O1.res 2 10", default_text());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("exact coth(K) - 1/K = 0.53731"), std::string::npos) << r.out;
    remove_scratch(dir);
#endif
}

TEST(Package, AUserProgramBuiltWithFastMathDrawsExactly)
{
#ifdef O1_SANITIZED
    GTEST_SKIP() << "the sanitized build is not installed for users";
#else
    std::string dir = make_scratch();
    std::string cmake = CMAKE_COMMAND;
    std::string log = dir + "/log";
    ASSERT_EQ(install_and_configure(dir, "-DCMAKE_BUILD_TYPE=Release '-DCMAKE_CXX_FLAGS=-O3 -march=native -ffast-math' "
                                         "-DPROGRAM=fast_math_draws -DEXAMPLE_SOURCE='" O1_SOURCE_DIR
                                         "/tests/sampler/consumer/fast_math_draws.cpp'"),
              "");
    ASSERT_EQ(run("'" + cmake + "' --build '" + dir + "/build' --verbose", log), 0) << read_file(log);
    EXPECT_NE(read_file(log).find("-ffast-math"), std::string::npos) << read_file(log);
    program_run r = run_tool_in(dir, (dir + "/build/fast_math_draws").c_str(), "O1.res", tight_1e12_text());
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream out(r.out);
    std::string line;
    int domains = 0, ks = 0, counts = 0;
    while (std::getline(out, line)) {
        std::istringstream in(line);
        std::string kind, what;
        in >> kind >> what;
        if (kind == "domain") {
            domains++;
            std::string outcome;
            in >> outcome;
            EXPECT_EQ(outcome, "refused") << line;
        } else if (kind == "ks") {
            ks++;
            double H = 0, D = 0, n = 0;
            in >> H >> D >> n;
            EXPECT_GT(draw_checks::ks_p_of(D, n), draw_checks::significance) << line;
        } else if (kind == "counts") {
            counts++;
            double H = 0;
            in >> H;
            std::vector<long> count(draw_checks::next_to_one + 1);
            for (long &c : count)
                in >> c;
            EXPECT_GT(draw_checks::chi_square_next_to_one(count, H), draw_checks::significance) << line.substr(0, 200);
        } else {
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(domains, 8);
    EXPECT_EQ(ks, 9);
    EXPECT_EQ(counts, 3);
    remove_scratch(dir);
#endif
}

} // namespace
