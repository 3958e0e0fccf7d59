// The module handle and the module's own folders.
//
// A module handle is the base address of a loaded object (the address of its
// ELF header): the foundation layer compares handles only for identity and
// finds a module's file from any address inside it.
#pragma once
#include "brioobj/UnicodeString.h"

// The handle of the module this code is linked into. The start-up hook
// records it before any unit of the module initialises; when none is
// recorded (the frame is linked into an executable), the executable's handle
// is recorded and returned.
BObj::HINSTANCE GetModuleInstance();
// GetModuleInstance; an internal error when there is none. Every creation by
// name passes it to BObj::DoCreateObject.
BObj::HINSTANCE GetModuleInstanceChecked();

// The folder the module is installed in, with its trailing separator.
BObj::CUnicodeString GetModuleFolder();
// The shared-files folder that the foundation layer assigns to the name (and
// subfolder) for a module installed in the module's folder.
BObj::CUnicodeString GetModuleSharedFilesFolder(const BObj::CUnicodeString& name,
    const BObj::CUnicodeString& subfolder = {});

namespace Image::ModuleInstanceDetail {

// The handle of the loaded object that holds the address, or null.
BObj::HINSTANCE HandleOf(const void* address);
// Records the module handle (the start-up hook does) and returns the one
// recorded before, or null.
BObj::HINSTANCE RecordModuleInstance(BObj::HINSTANCE instance);

} // namespace Image::ModuleInstanceDetail
