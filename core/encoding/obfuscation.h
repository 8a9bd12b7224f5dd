#ifndef KEST_CORE_OBFUSCATION_H
#define KEST_CORE_OBFUSCATION_H

// The tables behind the two scramblers. Scrambling only keeps values from
// being read as plain text: the material is the same on every installation
// (files and settings written by one run are read by the next), so it hides
// nothing from anyone who has the program.

#include <cstddef>
#include <cstdint>

namespace kest::core {

struct ObfuscationTables {
    uint8_t forward[256];    // a permutation of the byte values
    uint8_t inverse[256];    // its inverse
    uint8_t reflector[256];  // pairs the byte values: reflector[reflector[x]] == x
};

// Derives the tables from material; the same material gives the same tables
// on every host.
ObfuscationTables BuildObfuscationTables(const void *material, size_t length);

// The transformation, its own inverse: out receives the transformed length
// bytes of in (which may overlap it), and the rest of its outSize (>= length)
// bytes are cleared.
void ClearAndApply(const ObfuscationTables &tables, const void *in, size_t length, void *out,
                   size_t outSize);

// The material of the build (a build setting whose default is the system's
// own value) and the tables made from it.
const char *DatabaseMaterial();
const char *BufferMaterial();
const ObfuscationTables &DatabaseTables();  // made once per process
ObfuscationTables BufferTables();           // made afresh for each use

}  // namespace kest::core

#endif
