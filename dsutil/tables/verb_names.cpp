#include <iterator>
#include <span>

#include "dsutil/tables/name_tables.h"

namespace {

// Hosts find verb i in row i.
constexpr bool eachRowHoldsItsVerb(std::span<const NumberName> table) {
  for (uint32_t row = 0; row < table.size(); ++row) {
    if (table[row].number != row) return false;
  }
  return true;
}

}  // namespace

constexpr NumberName VerbMsgTable[] = {
#define VTX_VERB(number, name, text) {(number), (text)},
#define VTX_UNUSED_VERB(number, text) {(number), (text)},
#include "dsutil/tables/verb_list.h"
};
static_assert(eachRowHoldsItsVerb(VerbMsgTable),
              "the verb list leaves out a number or repeats one");
const uint32_t VerbMsgCount = std::size(VerbMsgTable);

const NumberName BinderyVerbMsgTable[] = {
    {0x170032, "AddObject"},
    {0x170033, "DeleteObject"},
    {0x170034, "RenameObject"},
    {0x170035, "MapNameToId\\MapNameToObject"},
    {0x170036, "MapIdToObject"},
    {0x170037, "FindNextObject"},
    {0x170038, "ChangeSecurity"},
    {0x170039, "AddProperty"},
    {0x17003A, "DeleteProperty"},
    {0x17003B, "ChangePropertySecurity"},
    {0x17003C, "ScanProperties"},
    {0x17003D, "ReadProperty"},
    {0x17003E, "WriteProperty"},
    {0x17003F, "Unused Bindery (63)"},
    {0x170040, "Unused Bindery (64)"},
    {0x170041, "AddMember"},
    {0x170042, "DeleteMember"},
    {0x170043, "IsMember"},
    {0x170044, "CloseBindery"},
    {0x170045, "OpenBindery"},
    {0x170046, "Unused Bindery (70)"},
    {0x170047, "Unused Bindery (71)"},
    {0x170048, "MgtLevel"},
    {0x170049, "IsWorkGroupManager"},
    {0x17004A, "VerifyPassword"},
    {0x17004B, "ChangePassword"},
    {0x17004C, "ListRelations"},
};
const uint32_t BinderyVerbMsgCount = std::size(BinderyVerbMsgTable);
