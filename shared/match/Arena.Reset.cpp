/*
 * Builds a fresh match from the chosen mode, map and catalogs. SelectMap stores the layout and
 * calls Reset, which creates the world, the cars, their spawns, the bots and, outside practice,
 * the round with its powerups. The order matters, since each stage holds pointers to objects made
 * by an earlier one. Player is the first actor and target i is actor i + 1, and spawns and names
 * follow the same numbering. Catalogs are applied in two passes: the shared one for every car,
 * then the bots' own.
 */
#include "shared/catalog/CatalogData.h"
#include "shared/match/Arena.h"
#include "shared/match/GridNavigator.h"
#include "shared/match/OfflineChase.h"
#include "shared/match/OfflinePowerups.h"
#include "shared/match/OfflineRupture.h"
#include "shared/match/OfflineRuptureArena.h"
#include "support/Errors.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kitmoor {

namespace {

constexpr std::size_t BattleTargets = 9;

struct TargetStart {
    Vector3 Center;
    float Phase;
};

constexpr TargetStart TargetStarts[] = {
    {{0.0f, 0.0f, -10.0f}, 0.0f},
    {{-15.0f, 0.0f, -5.0f}, 1.2f},
    {{14.0f, 0.0f, -14.0f}, 2.7f},
    {{7.0f, 0.0f, 16.0f}, 4.1f},
};

std::shared_ptr<PhysicsWorld> PracticeWorld(const std::array<Obstacle, 5>& layout)
{
    std::vector<PhysicsObstacle> obstacles;
    for (const Obstacle& box : layout) {
        PhysicsObstacle obstacle;
        // Obstacles are given by centre and full size, so half the size on either side makes the
        // bounds.
        obstacle.Bounds = BoundingBox(box.Center - box.Size / 2.0f, box.Center + box.Size / 2.0f);
        obstacles.push_back(obstacle);
    }
    return std::make_shared<PhysicsWorld>(50.0f, 50.0f, 0.0f, std::move(obstacles),
                                          std::vector<Ramp>{{-18.0f, 12.0f, 4.0f, 6.0f, 1.8f, 0.0f}},
                                          std::vector<Trampoline>{{17.0f, 4.0f, 1.8f, 0.0f, 11.0f}});
}

// Without a map the battle lines stand at the near and far edges, facing each other.
std::vector<OfflineSpawn> BattleLines(const PhysicsWorld& world)
{
    // Even entries stand on the positive Z side and odd ones opposite, in five columns from X -8
    // to 8. With a depth of 50, entries 0 and 1 are at X -8 and Z 19.5 and -19.5.
    std::vector<OfflineSpawn> spawns;
    for (int i = 0; i < 10; ++i) {
        const bool even = i % 2 == 0;
        const float z = world.Depth / 2.0f - 5.5f;
        spawns.push_back({Vector3(static_cast<float>(4 * (i / 2) - 8), 0.02f, even ? z : -z),
                          even ? 0.0f : std::numbers::pi_v<float>});
    }
    return spawns;
}

void PlaceAt(Vehicle& car, const OfflineSpawn& spawn)
{
    // The spawn fields are set before the car is reset, so that the reset can already start from
    // the new place.
    car.SpawnPosition = spawn.Position;
    car.SpawnYaw = spawn.Yaw;
    car.Reset();
}

} // namespace

void Arena::Reset()
{
    // Everything below that needs a world takes this one, so it has to be chosen first.
    World = MapLayout ? MapLayout->Map.World : PracticeWorld(PracticeObstacles);

    RuptureFloor = nullptr;
    if (Mode == "rupture") {
        if (!MapLayout || !OnlineMap::IsRupture(MapLayout->Map.Id)) {
            throw InvalidOperationError("A rupture match needs a rupture map");
        }
        RuptureFloor = std::make_shared<OfflineRuptureArena>(MapLayout->Map, RuptureTimeScale);
    }

    Player = std::make_shared<Vehicle>();
    Player->World = World;
    Player->Position = Player->SpawnPosition = Vector3(0.0f, 0.0f, 12.0f);
    CrateCooldown = CrateDelay = 0.0f;
    NitroHeld = false;
    Aim = Player->BodyForward();

    Targets.clear();
    for (const TargetStart& start : TargetStarts) Targets.push_back(std::make_shared<kitmoor::Target>(start.Center, start.Phase));
    // Practice has four targets and the other modes at least five, which makes six cars with the
    // player, as many as the rupture floor is asked to give spawns for.
    if (Mode != "practice") Targets.push_back(std::make_shared<kitmoor::Target>(Vector3(-16.0f, 0.0f, 17.0f), 5.3f));

    if (Mode == "battle") {
        while (Targets.size() < BattleTargets) {
            const float i = static_cast<float>(Targets.size());
            // The centre is only a placeholder until the spawns are handed out below. The phases
            // keep the added targets from sharing one angle, for example 6.5 for target 5.
            Targets.push_back(std::make_shared<kitmoor::Target>(Vector3::Zero, 1.3f * i));
        }
        Player->Team = "blue";
        // Target i takes spawn i + 1, so on the built-in lines red gets the odd entries at
        // negative Z and blue the even ones, beside the player at entry 0. Nine targets give five
        // red cars and four blue ones, five a side with the player.
        for (std::size_t i = 0; i < Targets.size(); ++i) Targets[i]->Vehicle->Team = i % 2 == 0 ? "red" : "blue";
    }

    // Without a map, modes other than battle keep the fixed starting places set above.
    if (MapLayout || Mode == "battle") {
        std::vector<OfflineSpawn> spawns;
        if (RuptureFloor) {
            for (int i = 0; i < 6; ++i) {
                const RuptureSpawn spawn = RuptureFloor->Spawn(i);
                spawns.push_back({Vector3(spawn.X, spawn.Y, spawn.Z), spawn.Yaw});
            }
        } else if (Mode == "battle") {
            spawns = MapLayout ? MapLayout->BattleSpawns : BattleLines(*World);
        } else if (Mode == "practice") {
            spawns = MapLayout->Spawns;
        } else {
            spawns = MapLayout->FfaSpawns;
        }
        // The player always takes the first spawn. If the list is too short, the remaining targets
        // stay where they were created.
        if (!spawns.empty()) PlaceAt(*Player, spawns[0]);
        for (std::size_t i = 0; i < Targets.size() && i + 1 < spawns.size(); ++i) {
            // The centre moves with the spawn because practice targets without bots circle around
            // it.
            Targets[i]->Center = spawns[i + 1].Position;
            PlaceAt(*Targets[i]->Vehicle, spawns[i + 1]);
        }
        // Placing the player may have turned the car, so the aim taken earlier is read again.
        Aim = Player->BodyForward();
    }

    for (const std::shared_ptr<kitmoor::Target>& target : Targets) target->Vehicle->World = World;
    Shots.clear();
    Tombstones.clear();
    Feedback.Clear();

    // Keys of the last match's cars must not meet the new ones.
    BotCatalogs.clear();
    // The shared catalog goes on every car first; the deck then replaces it on the bots that have
    // a catalog of their own.
    if (Catalog) UseCatalog(Catalog);
    AssignBotCatalogs();

    Actors.clear();
    // This order is relied on below: index 0 is the player and index i + 1 is target i, both for
    // the bots and for the names.
    Actors.push_back(std::make_shared<BotActor>("human", Player));
    for (std::size_t i = 0; i < Targets.size(); ++i) {
        Actors.push_back(std::make_shared<BotActor>("bot:" + std::to_string(i), Targets[i]->Vehicle));
    }

    Round = nullptr;
    Powerups = nullptr;
    Navigator = nullptr;
    if (BotsEnabled) {
        Navigator = std::make_shared<GridNavigator>(*World, GridNavigator::ArenaCellSize, GridNavigator::ArenaClearance);
        NativeBot::PursuedProvider pursued;
        if (Mode == "chase") {
            // Round does not exist yet when the bots are made, so the provider looks it up at each
            // call and answers null while there is no chase or nobody is pursued.
            pursued = [this]() -> const Vehicle* {
                if (!Round || !Round->Chase || Round->Chase->Pursued == nullptr) return nullptr;
                return Round->Chase->Pursued->Vehicle.get();
            };
        }
        for (std::size_t i = 0; i < Targets.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            Targets[i]->Bot = std::make_shared<NativeBot>(Actors[i + 1], Actors, World, Navigator, index,
                                                          Player->SpawnPosition, Difficulty, Mode == "practice",
                                                          pursued, RuptureFloor, index);
        }
    }

    if (Mode != "practice") {
        std::vector<std::shared_ptr<OfflinePlayer>> players;
        for (std::size_t i = 0; i < Actors.size(); ++i) {
            // PlayerNames needs a name for each actor; at throws when the list is too short.
            players.push_back(std::make_shared<OfflinePlayer>(Actors[i]->Id, PlayerNames.at(i), Actors[i]->Vehicle));
        }
        Round = std::make_shared<OfflineCombatRound>(std::move(players), RoundLength, KillTarget, Countdown,
                                                     Mode == "battle");
        if (Mode == "chase") Round->Chase = std::make_shared<OfflineChase>(*Round);
        if (RuptureFloor) {
            Round->Rupture = std::make_shared<OfflineRupture>(
                *Round, RuptureFloor,
                [this](Vehicle& car) {
                    // Powerups is created after this callback, hence the test when it runs.
                    if (Powerups) Powerups->Reset(car);
                },
                [this](Vehicle& car) { Cue(FeedbackKind::Explosion, car.Position, &car == Player.get(), &car); });
        }
        for (const std::shared_ptr<kitmoor::Target>& target : Targets) target->Health = 100;
        // Built last, as it receives the whole arena, with its cars and round already in place.
        Powerups = std::make_shared<OfflinePowerups>(*this);
    }

    Score = PlayerHits = PlayerKos = PlayerDeaths = PlayerRespawns = BotShots = BotHits = BotKos = 0;
    Elapsed = 0.0f;
    HitMarker = 0.0f;
    PlayerSound = VehicleSoundFeedback{};
}

// Chooses the map and starts the match again. The id "practice" means no layout, so Reset builds
// the practice world. The new layout is complete before it replaces the old one, so a map that
// fails to load leaves the current match alone.
void Arena::SelectMap(const std::string& mapId)
{
    std::string id = mapId;
    if (Mode == "rupture") {
        id = OnlineMap::ForMode(id, "rupture");
    } else if (OnlineMap::IsRupture(id)) {
        throw InvalidArgumentError("Select rupture mode before its map");
    }
    std::optional<OfflineMap> layout;
    if (id != "practice") layout.emplace(id);
    MapLayout = std::move(layout);
    Reset();
}

void Arena::UseCatalog(std::shared_ptr<CatalogData> data)
{
    Catalog = std::move(data);
    // A null catalog is stored, but the cars keep what was last applied to them.
    if (!Catalog) return;
    Catalog->Apply(*Player);
    for (const std::shared_ptr<kitmoor::Target>& target : Targets) {
        // Cars listed in BotCatalogs keep their own catalog when the shared one changes. The keys
        // are plain vehicle pointers, so they are valid only for the current set of targets.
        const auto own = BotCatalogs.find(target->Vehicle.get());
        (own != BotCatalogs.end() ? *own->second : *Catalog).Apply(*target->Vehicle);
    }
}

void Arena::AssignBotCatalogs()
{
    BotCatalogs.clear();
    if (!BotDeck) return;
    const std::vector<std::shared_ptr<CatalogData>> deck = BotDeck(static_cast<int>(Targets.size()));
    // The deck must have one entry for each target, matched by index. An entry may be null, and
    // that bot then keeps the shared catalog.
    if (deck.size() != Targets.size()) throw InvalidDataError("Incomplete bot catalog deck");
    for (std::size_t i = 0; i < Targets.size(); ++i) {
        if (!deck[i]) continue;
        BotCatalogs[Targets[i]->Vehicle.get()] = deck[i];
        deck[i]->Apply(*Targets[i]->Vehicle);
    }
}

} // namespace kitmoor
