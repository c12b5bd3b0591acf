/*
 * Checks that a library is loaded by its bare name from the executable's folder and not from the
 * working directory or through a path. A copy of the system's maths library is the file to load,
 * placed first in the working directory and then beside the executable.
 */
#include "qzLibrary.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
// Any shared library on the machine serves as the optional one: the maths library that holds cos.
fs::path SystemLibrary() {
    Dl_info info = {};
    // The typed pointer picks the double overload of cos, whose address dladdr then traces to the
    // file that holds it.
    double (*cosine)(double) = std::cos;
    if (!dladdr(reinterpret_cast<void*>(cosine), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}
}  // namespace

TEST(qzLibrary, LoadsFromTheExecutableFolderOnly) {
    const fs::path source = SystemLibrary();
    ASSERT_FALSE(source.empty());
    char folder[4096];
    ASSERT_TRUE(qzLibraryGetExecutableFolder(folder, sizeof(folder)));
    // The process id keeps runs side by side from using the same file.
    const std::string name = "qzLibraryTest" + std::to_string(getpid()) + ".so";

    // The same name in the working directory is not looked at.
    const fs::path work = fs::temp_directory_path() / ("qzLibraryCwd" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path previous = fs::current_path();
    fs::current_path(work);
    fs::copy_file(source, work / name);
    EXPECT_EQ(qzLibraryLoad(name.c_str()), nullptr) << "loaded from " << work;

    const fs::path beside = fs::path(folder) / name;
    fs::copy_file(source, beside);
    void* library = qzLibraryLoad(name.c_str());
    EXPECT_NE(library, nullptr) << "not loaded from " << beside;
    EXPECT_NE(qzLibraryFind(library, "cos"), nullptr);
    EXPECT_EQ(qzLibraryFind(library, "NoSuchEntryPoint"), nullptr);
    qzLibraryFree(library);

    fs::remove(beside);
    // The temporary folder is left as working directory before it is deleted.
    fs::current_path(previous);
    fs::remove_all(work);
}

TEST(qzLibrary, AbsentOrPathLikeNamesLoadNothing) {
    const std::string system = SystemLibrary().string();
    // The last name is an absolute path to a library that exists, so it is the form of the name
    // that gets refused.
    for (const char* name : {"libcrashrpt.so", "", "../libm.so.6", system.c_str()})
        EXPECT_EQ(qzLibraryLoad(name), nullptr) << "name \"" << name << "\"";
    EXPECT_EQ(qzLibraryLoad(nullptr), nullptr);
    EXPECT_EQ(qzLibraryFind(nullptr, "cos"), nullptr);
    qzLibraryFree(nullptr);
}
