#include "dclient/core/names/tuned_names.h"

namespace vtx {
namespace {

void copyTunedRDN(Writer& writer, Reader& name) {
  const TunedRDN rdn = readTunedRDN(name);
  writer.check(name.error()).align().u32(0).timeStamp(rdn.created);
  writer.u32(rdn.text.size()).bytes(rdn.text.bytes()).u16(0);
}

}  // namespace

void writeFullTune(Writer& full, Reader partial, const char16_t* treeName) {
  const bool isPartial = partial.u16() == kTunedMarker && partial.u16() == TUNED_PARTIAL;
  const uint32_t count = isPartial ? partial.u32() : 0;
  if (!isPartial || count > VTX_MAX_RDN_COUNT) full.fail(ERR_INVALID_PARAMETER);

  full.check(partial.error()).u16(kTunedMarker).u16(TUNED_FULL).u32(count + 1);
  writeTunedRDN(full, ZeroTimeStamp, treeName);
  for (uint32_t left = count; left > 0 && full.ok(); --left) copyTunedRDN(full, partial);
}

}  // namespace vtx

using namespace vtx;

int32_t PartialToFullTune(const void* partial, const char16_t* treeName, void* full) {
  Writer writer{full, VTX_TUNED_NAME_SIZE};
  writeFullTune(writer, Reader{partial, VTX_TUNED_NAME_SIZE}, treeName);
  return writer.error();
}
