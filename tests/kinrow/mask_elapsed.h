// kinrow's reports differ from run to run only in the digits of "elapsed_sec".
#ifndef KINROW_TESTS_MASK_ELAPSED_H
#define KINROW_TESTS_MASK_ELAPSED_H

#include <string>

namespace kinrow_test {

// `text` with the digits of every "elapsed_sec" value replaced by `<t>`; a value that is not
// digits, a point and six digits is left as it stands, so the comparison fails.
std::string mask_elapsed(const std::string& text);

}  // namespace kinrow_test

#endif  // KINROW_TESTS_MASK_ELAPSED_H
