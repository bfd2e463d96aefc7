/*
 * Fills a test directory with numbered users, a hundred to a group, and teaches it to answer the
 * stream verbs with computed bytes. The constructor puts two servers behind one partition, adds
 * the entries, and then the verbs. The constructor and userName spell the names separately, so a
 * change of format in one needs the same change in the other.
 */
#include "bench/bench_tree.h"

#include <array>
#include <cstdio>

#include "tests/support/verb_numbers.h"

namespace vtx::bench {
namespace {

using test::Bytes;
using test::textAttribute;
using test::Verb;
using test::VerbCall;

constexpr uint32_t kGroupSize = 100;
constexpr uint32_t kStreamHandle = 0x5354;

std::u16string digits(const char* format, uint32_t number) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), format, number);
  return test::widen(text.data());
}

// Every request of a stream names it by its handle in the third word: the verb's version, two
// words that only the server reads, then the handle, the offset and the count.
void addStreamVerbs(test::Directory& directory) {
  // Each open replies with the same handle. That is enough, as no state is kept per stream: a read
  // brings its own offset, and a close has nothing to release.
  directory.on(Verb::OpenStream, [](VerbCall& call) {
    call.request.u32();  // the version
    call.request.u32();  // the mode
    call.heldEntry();
    call.reply.u32(kStreamHandle).u32(kStreamSize);
  });
  directory.on(Verb::ReadStream, [](VerbCall& call) {
    // Braces evaluate from left to right, so the six words land in the order in which they were
    // sent.
    const std::array<uint32_t, 6> header{call.request.u32(), call.request.u32(),
                                         call.request.u32(), call.request.u32(),
                                         call.request.u32(), call.request.u32()};
    // Limiting the offset first keeps the next subtraction from wrapping. An offset 64 bytes
    // before the end with a count of 1000 yields 64 bytes; one past the end yields none.
    const uint32_t offset = std::min(header[3], kStreamSize);
    const uint32_t count = std::min(header[5], kStreamSize - offset);
    call.reply.u32(count);
    for (uint32_t at = offset; at < offset + count; ++at) call.reply.push_back(uint8_t(at * 7));
  });
  directory.on(Verb::CloseStream, [](VerbCall&) {});
}

}  // namespace

// User 250 is `\T\O=t\OU=g0002\CN=user000250`. The formats pad but do not cut, so number 1000000
// gets seven digits.
std::u16string userName(uint32_t number) {
  return u"\\T\\O=t\\OU=" + digits("g%04u", number / kGroupSize) + u"\\CN=" +
         digits("user%06u", number);
}

// Members are made in the order of the class, so `authority` has to stay declared above `tls`,
// whose initializer asks it for a certificate.
BenchTree::BenchTree(uint32_t users)
    : Directory(u"T"),
      plain(addServer(u"\\T\\CN=Plain")),
      tls(addServer(u"\\T\\CN=Secure",
                    {.wrq = {.tls = authority.issueServer("secure").serverContext()}})) {
  const auto locked = lock();
  addPartition(u"\\T", {&plain, &tls});
  test::Entry& base = add(u"\\T\\O=t", u"Organization");
  test::Entry* group = nullptr;
  for (uint32_t number = 0; number < users; ++number) {
    // Number 0 makes the first group, so `group` is set before its first use; 100 and 200 start
    // the next ones.
    if (number % kGroupSize == 0)
      group = &add(base, u"OU=" + digits("g%04u", number / kGroupSize), u"Organizational Unit");
    const std::u16string id = digits("%06u", number);
    test::Entry& user =
        add(*group, u"CN=user" + id, u"Person",
            {textAttribute(u"CN", {u"user" + id}), textAttribute(u"Surname", {u"Surname" + id}),
             textAttribute(u"Telephone Number", {u"+1 555 " + id}),
             textAttribute(u"Description", {u"an ordinary directory entry"})});
    user.password = kPassword;
  }
  addStreamVerbs(*this);
}

}  // namespace vtx::bench
