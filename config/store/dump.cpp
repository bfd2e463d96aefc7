// All settings as text, for a person to look at.
#include "config/store/store_state.h"
#include "dsutil/text/transcode.h"

namespace vtx {
namespace {

using LocalText = std::array<char, 514>;

bool isForShow(std::string_view key) {
  return !contains(key, "kpa") && !contains(key, "fips_velm") && key != "http.server.sadmin-passwd";
}

// Nothing when the text has no local form.
std::optional<std::string_view> shownValue(const KeyValue& value, NumberText& digits,
                                           LocalText& local) {
  if (value.type() == CFG_TYPE_BYTES) return "";
  if (value.type() != CFG_TYPE_STRING && value.type() != CFG_TYPE_UNICODE)
    return value.text(digits);
  local[0] = '\0';
  if (utfs2locs(local.data(), value.characters(), size32(local)) < 0) return std::nullopt;
  return local.data();
}

bool dump(const KeyTree& tree, std::span<char> room) {
  for (KeyID id = tree.next(kRootKey); id != kRootKey; id = tree.next(id)) {
    const KeyNode& node = tree[id];
    KeyText keyText;
    const std::string_view key = tree.fullKey(id, keyText);
    if (!node.isLive() || node.value().type() == CFG_TYPE_NONE || !isForShow(key)) continue;

    NumberText digits;
    LocalText local;
    const std::optional<std::string_view> value = shownValue(node.value(), digits, local);
    if (!value) return false;
    if (!joinText(room, {key, "=", *value, "\n"})) {
      std::fill(room.begin(), room.end(), '\0');
      break;
    }
    room = room.subspan(std::strlen(room.data()));
  }
  return true;
}

}  // namespace
}  // namespace vtx

using namespace vtx;

char* CfgGetParams() {
  const Lock lock{theStore.lock};
  if (checkStarted() != 0) return nullptr;
  Owned<char[]> text = makeOwnedArray<char>(CFG_DUMP_SIZE);
  return text && dump(*theStore.tree, {text.get(), CFG_DUMP_SIZE}) ? text.release() : nullptr;
}
