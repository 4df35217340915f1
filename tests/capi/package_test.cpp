// The installed package as C and FORTRAN users take it: install the build
// into a scratch prefix, make a table with the installed program, build the
// ring examples with pkg-config (C with the compiler, FORTRAN with the
// module's installed source) and with find_package, and run them.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

#if !defined(O1_SANITIZED) && defined(O1_C_COMPILER)
int run(const std::string &command, const std::string &log)
{
    return std::system(("{ " + command + "; } > '" + log + "' 2>&1").c_str());
}

// The two lines of a ring run at K = 2 that do not depend on the draws.
void expect_ring(const program_run &r, const std::string &what)
{
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("exact coth(K) - 1/K = 0.53731\nagree: "), std::string::npos) << what << "\n" << r.out;
}
#endif

TEST(CapiPackage, CAndFortranProgramsBuildAgainstTheInstalledLibrary)
{
#if defined(O1_SANITIZED)
    GTEST_SKIP() << "the sanitized build is not installed for users";
#elif !defined(O1_C_COMPILER)
    GTEST_SKIP() << "no C compiler was found";
#else
    std::string dir = make_scratch();
    std::string prefix = dir + "/prefix";
    std::string log = dir + "/log";
    std::string cmake = CMAKE_COMMAND;
    ASSERT_EQ(run("'" + cmake + "' --install '" O1_BUILD_DIR "' --prefix '" + prefix + "'", log), 0) << read_file(log);

    // The installed program makes the table.
    write_file(dir + "/answers", "0\n10\n10\n1\n");
    program_run made = run_tool_in(dir, (prefix + "/bin/o1tables").c_str(), "< answers");
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(std::filesystem::exists(dir + "/O1.res"));

    const std::string pc = "PKG_CONFIG_PATH='" + prefix + "/" O1_INSTALL_LIBDIR "/pkgconfig' pkg-config";
    const std::string examples = O1_SOURCE_DIR "/examples";
    ASSERT_EQ(run("cd '" + dir + "' && '" O1_C_COMPILER "' -std=c99 -Wall -Wextra -pedantic -Werror '" + examples +
                      "/heat_bath.c' $(" + pc + " --cflags --libs o1tables) -o heat_bath_pc_c",
                  log),
              0)
        << read_file(log);
    expect_ring(run_tool_in(dir, (dir + "/heat_bath_pc_c").c_str(), "O1.res 2 100"), "C with pkg-config");

#ifdef O1_Fortran_COMPILER
    ASSERT_EQ(run("cd '" + dir + "' && '" O1_Fortran_COMPILER "' -std=f2008 -Wall \"$(" + pc +
                      " --variable=fortran_source o1tables)\" '" + examples + "/heat_bath.f90' $(" + pc +
                      " --libs o1tables) -o heat_bath_pc_f90",
                  log),
              0)
        << read_file(log);
    expect_ring(run_tool_in(dir, (dir + "/heat_bath_pc_f90").c_str(), "O1.res 2 100"), "FORTRAN with pkg-config");

    ASSERT_EQ(run("'" + cmake + "' -S '" O1_SOURCE_DIR "/tests/capi/consumer' -B '" + dir +
                      "/build' -DCMAKE_PREFIX_PATH='" + prefix + "' -DEXAMPLES='" + examples +
                      "' -DCMAKE_C_COMPILER='" O1_C_COMPILER "' -DCMAKE_Fortran_COMPILER='" O1_Fortran_COMPILER "'",
                  log),
              0)
        << read_file(log);
    ASSERT_EQ(run("'" + cmake + "' --build '" + dir + "/build'", log), 0) << read_file(log);
    expect_ring(run_tool_in(dir, (dir + "/build/heat_bath_c").c_str(), "O1.res 2 100"), "C with find_package");
    expect_ring(run_tool_in(dir, (dir + "/build/heat_bath_f90").c_str(), "O1.res 2 100"), "FORTRAN with find_package");
#endif
    remove_scratch(dir);
#endif
}

} // namespace
