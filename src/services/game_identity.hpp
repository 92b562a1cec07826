#pragma once
// The game's own names towards the outside services, handed to the stand-ins by the app: the id a
// store page or a push service knows it by, and how its house ads name themselves and their reward.

#include "standins/ad_network.hpp"

namespace arrowsong {

inline constexpr const char* kAppIdentifier = "com.arrowsong.game";

inline AdIdentity HouseAdIdentity() {
  return {.networkName = "Arrowsong House Ads", .creativePrefix = "house-", .rewardLabel = "coins"};
}

}  // namespace arrowsong
