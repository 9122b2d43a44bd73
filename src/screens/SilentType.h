// What the silent-period screen shows; None while it is hidden.
#pragma once

enum class SilentType { None = 0, SlientFunTest = 1 };
