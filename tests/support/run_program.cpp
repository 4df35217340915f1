// Running o1tables in a scratch directory and reading what it left there.
#include "support/run_program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

std::string make_scratch()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "o1tables-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a scratch directory");
    return pattern;
}

void remove_scratch(const std::string &dir)
{
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename() != ".io")
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

program_run run_program_in(const std::string &dir, const std::string &input, const std::string &args, int seconds)
{
    program_run run;
    run.dir = dir;
    const std::string io = dir + "/.io";
    std::filesystem::create_directory(io);
    write_file(io + "/in", input);
    std::string command = "cd '" + dir + "' && timeout " + std::to_string(seconds) + " '" O1TABLES_EXE "' " + args +
                          " < .io/in > .io/out 2> .io/err";
    int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw))
        run.status = WEXITSTATUS(raw);
    run.out = read_file(io + "/out");
    run.err = read_file(io + "/err");
    std::filesystem::remove_all(io);
    return run;
}

in_scratch::in_scratch() : dir(make_scratch()), previous(std::filesystem::current_path().string())
{
    std::filesystem::current_path(dir);
}

in_scratch::~in_scratch()
{
    std::filesystem::current_path(previous);
    remove_scratch(dir);
}
