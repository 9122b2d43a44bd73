// The kind of the short notice line (toast) being shown.
#pragma once

enum class TusiType { None = 0, NetworkError = 1 };
