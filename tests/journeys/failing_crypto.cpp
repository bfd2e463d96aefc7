/*
 * Numbers each thread's OpenSSL allocations and reallocations, and answers the chosen one with a
 * null pointer in place of memory.
 */
#include "tests/journeys/failing_crypto.h"

#include <cstdint>
#include <cstdlib>

#include <openssl/crypto.h>

namespace {

thread_local size_t attempts = 0;
// No attempt gets this number, so none fails.
thread_local size_t failingAttempt = SIZE_MAX;

bool mayAllocate() { return attempts++ != failingAttempt; }

void* allocate(size_t size, const char* /*file*/, int /*line*/) {
  return mayAllocate() ? std::malloc(size) : nullptr;
}

void* reallocate(void* block, size_t size, const char* /*file*/, int /*line*/) {
  return mayAllocate() ? std::realloc(block, size) : nullptr;
}

void release(void* block, const char* /*file*/, int /*line*/) { std::free(block); }

// Set during static initialization, because OpenSSL refuses new functions once it has allocated.
const bool installed = CRYPTO_set_mem_functions(allocate, reallocate, release) == 1;

}  // namespace

namespace vtx::test {

bool cryptoAllocationsCounted() { return installed; }

size_t cryptoAllocationCount() { return attempts; }

// After 10 attempts, 2 successes make 12 the victim: 10 and 11 succeed, 12 fails, 13 succeeds.
FailingCryptoAllocation::FailingCryptoAllocation(size_t successes) : victim_(attempts + successes) {
  failingAttempt = victim_;
}

FailingCryptoAllocation::~FailingCryptoAllocation() { failingAttempt = SIZE_MAX; }

bool FailingCryptoAllocation::happened() const { return attempts > victim_; }

}  // namespace vtx::test
