#include "query/XmlMemory.h"

#include <libxml/xmlmemory.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/Process.h"

namespace {

// Signed: a block the parser took before the budget was set and gives back under it makes the
// count smaller than the truth, never a wrapped huge one.
std::atomic<long long> held{0};
std::atomic<std::size_t> refusals{0};
long long budget = 0;

long long sizeOf(void* block) {
    return block == nullptr ? 0 : static_cast<long long>(platform::allocatedSize(block));
}

bool fits(long long growth) {
    if (held.load(std::memory_order_relaxed) + growth <= budget) return true;
    refusals.fetch_add(1, std::memory_order_relaxed);
    return false;
}

// A block the system itself refuses counts as a refusal too: the parse failed for memory all the
// same.
void* countedIfRefused(void* block) {
    if (block == nullptr) refusals.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void* budgetMalloc(std::size_t size) {
    if (!fits(static_cast<long long>(size))) return nullptr;
    void* block = countedIfRefused(std::malloc(size));
    held.fetch_add(sizeOf(block), std::memory_order_relaxed);
    return block;
}

void* budgetRealloc(void* block, std::size_t size) {
    const long long before = sizeOf(block);
    if (!fits(static_cast<long long>(size) - before)) return nullptr;
    void* moved = countedIfRefused(std::realloc(block, size));
    if (moved != nullptr) held.fetch_add(sizeOf(moved) - before, std::memory_order_relaxed);
    return moved;
}

void budgetFree(void* block) {
    held.fetch_sub(sizeOf(block), std::memory_order_relaxed);
    std::free(block);
}

char* budgetStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    void* copy = budgetMalloc(size);
    return copy == nullptr ? nullptr : static_cast<char*>(std::memcpy(copy, text, size));
}

}  // namespace

void limitXmlMemory(std::size_t bytes) {
    budget = static_cast<long long>(bytes);
    xmlMemSetup(budgetFree, budgetMalloc, budgetRealloc, budgetStrdup);
}

std::size_t xmlMemoryRefusals() {
    return refusals.load(std::memory_order_relaxed);
}
