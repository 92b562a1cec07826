#pragma once
// A judgement zone: a note entering it names the quality of the next hit, in any lane.

#include <string>

#include "platform/core/object.hpp"
#include "platform/core/physics.hpp"

namespace arrowsong {

class Compliment : public Component {
 public:
  std::string value;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace arrowsong
