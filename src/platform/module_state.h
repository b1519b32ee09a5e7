// The one reset of all module state. Every module keeps its state in one
// struct instance and registers, beside it, how to bring it back to what a
// program starts with; a program's start-up and the tests' base fixture then
// reset every module the program holds with one call, and a new module is
// reset by both as soon as it registers.
#pragma once

namespace vorlan::platform {

// Modules are reset layer by layer from the bottom, so that a reset may rely
// on the layers below it being fresh; within a layer, by name.
enum class ModuleLayer { kPlatform, kShared, kConfig, kStorage, kMail, kPrograms };

using ModuleResetFunction = void (*)();

// Registers at static initialisation: a namespace-scope instance in the
// module's own .cc file, so that every program and test linking the module
// also resets it.
class ModuleReset {
 public:
  ModuleReset(ModuleLayer layer, const char* name, ModuleResetFunction reset);
};

void resetAllModules();

}  // namespace vorlan::platform
