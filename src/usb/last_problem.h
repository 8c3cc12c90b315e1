// What the last device listing left out and why: a device of the family that
// was found but could not be opened. Shared by all threads of the process.
#pragma once

#include <string>

namespace bx::usb {

void clearProblems();
// Records one left-out device; the first one is reported, later ones counted.
void addProblem(const std::string& text);
// The report: the first problem, and "(and N more)" when there were more.
std::string lastProblem();

}  // namespace bx::usb
