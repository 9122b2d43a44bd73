// The two network notices the layer gives the host.
#pragma once

enum class NetworkState { NetworkBroken = 0, NetworkReconnect = 1 };
