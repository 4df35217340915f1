// The installed library as a user's CMake project finds it: install the
// build into a scratch prefix, build the example against it with
// find_package(o1tables), and run it; and the library's directory added
// alone to a user's project, which brings the format room with it.
#include "sampler_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

#ifndef O1_SANITIZED
int run(const std::string &command, const std::string &log)
{
    return std::system((command + " > '" + log + "' 2>&1").c_str());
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
    ASSERT_EQ(run("'" + cmake + "' --install '" O1_BUILD_DIR "' --prefix '" + dir + "/prefix'", log), 0)
        << read_file(log);
    ASSERT_EQ(run("'" + cmake + "' -S '" O1_SOURCE_DIR "/tests/sampler/consumer' -B '" + dir +
                      "/build' -DCMAKE_PREFIX_PATH='" + dir +
                      "/prefix' -DEXAMPLE_SOURCE='" O1_SOURCE_DIR "/examples/heat_bath.cpp'",
                  log),
              0)
        << read_file(log);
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

} // namespace
