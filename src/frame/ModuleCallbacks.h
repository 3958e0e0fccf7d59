// The module's callbacks registered with the foundation layer.
#pragma once

namespace Image {

using TPatternsManagerRelease = void (*)();

// Installs the function that drops the process-wide patterns manager
// reference: the patterns manager's unit installs it while it initialises and
// removes it (null) when it is destroyed.
void SetPatternsManagerRelease(TPatternsManagerRelease release) noexcept;

// The module's second callback (the foundation layer calls it when the
// module is unregistered or when it asks every module to release its
// resources): releases the patterns manager when one is installed.
void ReleasePatternsManager();

} // namespace Image
