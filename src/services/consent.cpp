/*
 * Derives the player's consent answer from two stored keys, with no copy kept in memory. Set
 * touches only the refusal key, then has TellAdService read the result back through Stored, so the
 * store must be written first.
 */
#include "services/consent.hpp"

#include "content/progress_store.hpp"
#include "platform/data/prefs.hpp"
#include "standins/ad_network.hpp"

namespace arrowsong::consent {
namespace {
constexpr int kYes = 1;
}  // namespace

Choice Stored() {
  // The refusal is checked first: a player who declined at the gate has both keys set and would
  // otherwise read as Agreed.
  if (Prefs::GetInt(keys::kConsentDeclined) == kYes) return Choice::Declined;
  if (Prefs::GetInt(keys::kGdprSet) == kYes) return Choice::Agreed;
  return Choice::NotAsked;
}

void Set(Choice choice) {
  if (choice == Choice::Declined)
    Prefs::SetInt(keys::kConsentDeclined, kYes);
  else
    Prefs::DeleteKey(keys::kConsentDeclined);
  TellAdService();
}

void TellAdService() {
  if (AdNetwork::IsAttached()) AdNetwork::Get().SetHasUserConsent(Stored() != Choice::Declined);
}

std::string_view Name(Choice choice) {
  switch (choice) {
    case Choice::Agreed: return "agreed";
    case Choice::Declined: return "declined";
    default: return "not asked yet";
  }
}

std::optional<Choice> Parse(std::string_view word) {
  if (word == "agree" || word == "agreed") return Choice::Agreed;
  if (word == "decline" || word == "declined") return Choice::Declined;
  return std::nullopt;
}

}  // namespace arrowsong::consent
