/*
 * Turns a part's name into candidate paths based on the running executable's folder, leaving it to
 * the caller to check which exists.
 */
#include "fleet/program_parts.h"

#include <unistd.h>

#include <climits>

#ifndef CAPSCOUT_FLEET_PARTS
#define CAPSCOUT_FLEET_PARTS "."
#endif

namespace fleet {

namespace {

// The folder of the running program.
std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return ".";
  // readlink writes no terminating null, so the string is built from the returned length.
  const std::string program(path, static_cast<size_t>(length));
  return program.substr(0, program.rfind('/'));
}

}  // namespace

std::vector<std::string> PartPaths(const std::string& name) {
  const std::string folder = ProgramFolder();
  return {folder + "/" + name, folder + "/" CAPSCOUT_FLEET_PARTS "/" + name};
}

}  // namespace fleet
