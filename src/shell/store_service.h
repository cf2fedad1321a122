#pragma once
// The key-value store service: the page's access to store files in the application's data
// folder, over the same settings store instances the core uses.
#include "shell/bridge.h"

namespace colvane {

// Operations: load (path, defaults: members set when absent), get (path, key: the value or null),
// set (path, key, value), has (path, key), delete (path, key), save (path). Every operation opens
// the store by its relative file name; within the process that is always the same instance.
Service store_service(const ShellContext& context);

}  // namespace colvane
