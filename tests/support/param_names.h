// Readable names for the cases of parameterised tests, so that ctest lists
// "Texts/OpenFailureTest.X/COMminus7" rather than a number or a dump of the
// parameter's bytes. gtest takes letters, digits and '_' only.
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Letters and digits stay; '.' and ' ' become '_', '-' "minus", any other
// byte "x" and its hex value; the empty text is "Empty".
std::string Readable(std::string_view text);

// The name generator for INSTANTIATE_TEST_SUITE_P: the readable form of
// what name(param) says.
template <class Name>
auto ParamName(Name name) {
  return [name](const auto& info) { return Readable(name(info.param)); };
}

}  // namespace testsupport
