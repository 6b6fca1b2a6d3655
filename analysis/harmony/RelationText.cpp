/*
 * Maps a key-relation code to its report text by using the enum's integer value as an index into a
 * fixed table, so the table's order must follow the codes' order.
 */
#include "analysis/harmony/RelationText.h"

#include <iterator>

namespace lyr
{
namespace
{
// Indexed by the KeyRelation code.
constexpr const char* kRelationTexts[] = {"Primary",
                                          "Relative minor",
                                          "Relative major",
                                          "Parallel minor",
                                          "Parallel major",
                                          "Dominant key (a fifth up)",
                                          "Subdominant key (a fifth down)",
                                          "Closely related key",
                                          "Other key"};
} // namespace

const char* relationText (KeyRelation relation) noexcept
{
    const int code = static_cast<int> (relation);
    // Checking both ends makes any negative or too-large code, such as one made by a cast, return
    // the empty text instead of reading outside the table.
    return code >= 0 && code < static_cast<int> (std::size (kRelationTexts)) ? kRelationTexts[code] : "";
}
} // namespace lyr
