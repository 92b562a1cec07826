#pragma once
// A judgement zone: a note entering it names the quality of the next hit, in any lane.

#include <string>

#include "platform/object.hpp"
#include "platform/physics.hpp"

namespace arrowsong {

class Compliment : public Component {
 public:
  std::string value;
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace arrowsong
