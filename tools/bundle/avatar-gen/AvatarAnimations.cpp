#include "AvatarAnimations.h"

namespace avatar_gen {

namespace {

// Signs on this skeleton (rest: arms hanging, facing +z, the figure's left at +x):
//   Shoulder_L z+ / Shoulder_R z- lift the arm sideways; Shoulder x- lifts it forward;
//   Elbow x- bends the forearm forward; Head and Spine x+ lean forward (a nod), y+ turns to the
//   figure's left, z tilts.
using B = AvatarAnimations::BoneTrack;
using K = AvatarAnimations::Key;

B Rot(std::string bone, std::vector<K> keys) { return B{std::move(bone), false, std::move(keys)}; }
B Step(std::vector<K> keys) { return B{"Root_M", true, std::move(keys)}; }

// A talking gesture: one forearm lifted and let down in beats, with a small nod.
std::vector<B> Talk(const char* side, float lift, float beat, float length, float nod) {
  const std::string s = side;
  const bool left = s == "_L";
  const float out = left ? 12.0f : -12.0f;
  const float t1 = length * 0.25f, t2 = length * 0.5f, t3 = length * 0.75f;
  std::vector<B> tracks{Rot("Shoulder" + s, {{t1, -lift * 0.4f, 0, out}, {t3, -lift * 0.4f, 0, out}}),
                        Rot("Elbow" + s, {{t1, -lift, 0, 0}, {t2, -lift + beat, 0, 0}, {t3, -lift, 0, 0}})};
  // No nod: the head is left to another gesture of the same clip.
  if (nod != 0) tracks.push_back(Rot("Head_M", {{t1, nod, 0, 0}, {t2, 0, 0, 0}, {t3, nod, 0, 0}}));
  return tracks;
}

std::vector<B> Join(std::vector<B> a, const std::vector<B>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<AvatarAnimations::Clip> MakeClips() {
  using C = AvatarAnimations::Clip;
  std::vector<C> clips;
  // Rest and its variants.
  clips.push_back(C{"idle", 3.0f,
                    {Rot("Chest_M", {{1.5f, -2.0f, 0, 0}}), Rot("Shoulder_L", {{1.5f, 0, 0, 1.5f}}),
                     Rot("Shoulder_R", {{1.5f, 0, 0, -1.5f}}), Step({{1.5f, 0, 0.004f, 0}})}});
  clips.push_back(C{"idleAction1", 3.0f,
                    {Rot("Head_M", {{0.8f, 0, 25, 0}, {1.4f, 0, 25, 0}, {2.2f, 0, -20, 0}}),
                     Rot("Neck_M", {{0.8f, 0, 8, 0}, {2.2f, 0, -6, 0}})}});
  clips.push_back(C{"idleAction2", 3.0f,
                    {Step({{1.0f, 0.03f, 0, 0}, {2.0f, 0.03f, 0, 0}}), Rot("Spine_M", {{1.0f, 0, 0, -4}, {2.0f, 0, 0, -4}}),
                     Rot("Head_M", {{1.0f, 0, 0, 4}, {2.0f, 0, 0, 4}})}});
  clips.push_back(C{"idleAction3", 3.5f,
                    {Rot("Shoulder_R", {{1.0f, -100, 0, -30}, {2.4f, -100, 0, -30}}),
                     Rot("Elbow_R", {{1.0f, -90, 0, 0}, {1.7f, -75, 0, 0}, {2.4f, -90, 0, 0}}),
                     Rot("Head_M", {{1.0f, 0, 0, -8}, {2.4f, 0, 0, -8}})}});
  clips.push_back(C{"idleAction4", 4.0f,
                    {Rot("Shoulder_L", {{1.0f, -80, 0, 10}, {3.0f, -80, 0, 10}}),
                     Rot("Shoulder_R", {{1.0f, -80, 0, -10}, {3.0f, -80, 0, -10}}),
                     Rot("Elbow_L", {{1.0f, -20, 0, 0}, {2.0f, -50, 0, 0}, {3.0f, -20, 0, 0}}),
                     Rot("Elbow_R", {{1.0f, -20, 0, 0}, {2.0f, -50, 0, 0}, {3.0f, -20, 0, 0}}),
                     Step({{1.0f, 0, -0.03f, 0}, {3.0f, 0, -0.03f, 0}})}});
  // Speaking: five lively variants, two calmer long-text ones.
  clips.push_back(C{"speak1", 2.4f, Talk("_R", 50, 15, 2.4f, 4)});
  clips.push_back(C{"speak2", 2.8f, Join(Talk("_L", 45, 12, 2.8f, 3), Talk("_R", 45, 12, 2.8f, 0))});
  clips.push_back(C{"speak3", 2.4f, Talk("_L", 55, 18, 2.4f, 5)});
  clips.push_back(C{"speak4", 2.6f,
                    {Rot("Head_M", {{0.6f, 6, 0, 6}, {1.3f, 0, 0, 0}, {2.0f, 6, 0, -6}}),
                     Rot("Spine_M", {{1.3f, 3, 0, 0}})}});
  clips.push_back(C{"speak5", 2.0f, Join(Talk("_R", 60, 20, 2.0f, 4), {Rot("Spine_M", {{1.0f, 0, -5, 0}})})});
  clips.push_back(C{"speak6", 4.0f, Talk("_R", 30, 8, 4.0f, 2)});
  clips.push_back(C{"speak7", 4.0f, Join(Talk("_L", 25, 6, 4.0f, 2), {Rot("Spine_M", {{2.0f, 2, 0, 0}})})});
  // One-shot actions.
  clips.push_back(C{"hello", 2.5f,
                    {Rot("Shoulder_R", {{0.5f, 0, 0, -140}, {2.0f, 0, 0, -140}}),
                     Rot("Elbow_R", {{0.5f, 0, 0, 20}, {0.8f, 0, 0, -20}, {1.1f, 0, 0, 20}, {1.4f, 0, 0, -20},
                                     {1.7f, 0, 0, 20}, {2.0f, 0, 0, 0}}),
                     Rot("Head_M", {{0.8f, 0, 0, -5}, {1.7f, 0, 0, -5}})}});
  clips.push_back(C{"yindao1", 2.5f,
                    {Rot("Shoulder_R", {{0.7f, -30, 0, -60}, {1.8f, -30, 0, -60}}),
                     Rot("Elbow_R", {{0.7f, -20, 0, 0}, {1.8f, -20, 0, 0}}), Rot("Head_M", {{0.7f, 0, -20, 0}, {1.8f, 0, -20, 0}})}});
  clips.push_back(C{"yindao2", 2.5f,
                    {Rot("Shoulder_L", {{0.7f, -30, 0, 60}, {1.8f, -30, 0, 60}}),
                     Rot("Elbow_L", {{0.7f, -20, 0, 0}, {1.8f, -20, 0, 0}}), Rot("Head_M", {{0.7f, 0, 20, 0}, {1.8f, 0, 20, 0}})}});
  clips.push_back(C{"yindao3", 2.5f,
                    {Rot("Shoulder_L", {{0.7f, -50, 0, 15}, {1.8f, -50, 0, 15}}),
                     Rot("Shoulder_R", {{0.7f, -50, 0, -15}, {1.8f, -50, 0, -15}}),
                     Rot("Elbow_L", {{0.7f, -30, 0, 0}, {1.8f, -30, 0, 0}}), Rot("Elbow_R", {{0.7f, -30, 0, 0}, {1.8f, -30, 0, 0}}),
                     Rot("Spine_M", {{0.7f, 5, 0, 0}, {1.8f, 5, 0, 0}})}});
  clips.push_back(C{"yindao4", 2.5f,
                    {Rot("Shoulder_R", {{0.7f, -45, 0, -20}, {1.8f, -45, 0, -20}}),
                     Rot("Head_M", {{0.7f, 15, -10, 0}, {1.8f, 15, -10, 0}}), Rot("Chest_M", {{0.7f, 4, 0, 0}, {1.8f, 4, 0, 0}})}});
  clips.push_back(C{"jiayou", 2.0f,
                    {Rot("Shoulder_R", {{0.4f, -60, 0, -10}, {0.7f, -85, 0, -10}, {1.0f, -60, 0, -10}, {1.3f, -85, 0, -10},
                                        {1.6f, -60, 0, -10}}),
                     Rot("Elbow_R", {{0.4f, -100, 0, 0}, {1.6f, -100, 0, 0}}), Step({{0.7f, 0, 0.015f, 0}, {1.3f, 0, 0.015f, 0}})}});
  clips.push_back(C{"dianzan", 2.0f,
                    {Rot("Shoulder_R", {{0.5f, -50, 0, -10}, {1.5f, -50, 0, -10}}),
                     Rot("Elbow_R", {{0.5f, -90, 0, 0}, {1.5f, -90, 0, 0}}), Rot("Wrist_R", {{0.5f, 0, -60, 0}, {1.5f, 0, -60, 0}}),
                     Rot("Head_M", {{0.8f, 6, 0, 0}, {1.2f, 0, 0, 0}})}});
  clips.push_back(C{"shiwang", 2.5f,
                    {Rot("Head_M", {{0.8f, 20, 0, 0}, {1.8f, 20, 0, 0}}), Rot("Chest_M", {{0.8f, 8, 0, 0}, {1.8f, 8, 0, 0}}),
                     Rot("Shoulder_L", {{0.8f, 0, 0, -3}, {1.8f, 0, 0, -3}}), Rot("Shoulder_R", {{0.8f, 0, 0, 3}, {1.8f, 0, 0, 3}})}});
  // Clapping: both arms forward and turned in about the vertical axis until the hands meet in
  // front of the chest, then apart again, three times.
  clips.push_back(C{"guzhang", 2.5f,
                    {Rot("Shoulder_L", {{0.5f, -50, -18, 0}, {0.7f, -50, -28, 0}, {0.9f, -50, -18, 0}, {1.1f, -50, -28, 0},
                                        {1.3f, -50, -18, 0}, {1.5f, -50, -28, 0}, {1.9f, -50, -18, 0}}),
                     Rot("Shoulder_R", {{0.5f, -50, 18, 0}, {0.7f, -50, 28, 0}, {0.9f, -50, 18, 0}, {1.1f, -50, 28, 0},
                                        {1.3f, -50, 18, 0}, {1.5f, -50, 28, 0}, {1.9f, -50, 18, 0}}),
                     Rot("Elbow_L", {{0.5f, -70, 0, 0}, {1.9f, -70, 0, 0}}), Rot("Elbow_R", {{0.5f, -70, 0, 0}, {1.9f, -70, 0, 0}})}});
  clips.push_back(C{"weixiao", 2.0f,
                    {Rot("Head_M", {{0.6f, 0, 0, 7}, {1.0f, 5, 0, 7}, {1.4f, 0, 0, 7}}), Rot("Chest_M", {{1.0f, -2, 0, 0}})}});
  clips.push_back(C{"kaixin", 2.5f,
                    {Rot("Shoulder_L", {{0.6f, -20, 0, 40}, {1.9f, -20, 0, 40}}), Rot("Shoulder_R", {{0.6f, -20, 0, -40}, {1.9f, -20, 0, -40}}),
                     Rot("Elbow_L", {{0.6f, -60, 0, 0}, {1.9f, -60, 0, 0}}), Rot("Elbow_R", {{0.6f, -60, 0, 0}, {1.9f, -60, 0, 0}}),
                     Step({{0.8f, 0, 0.03f, 0}, {1.1f, 0, 0, 0}, {1.4f, 0, 0.03f, 0}, {1.7f, 0, 0, 0}})}});
  clips.push_back(C{"sikao", 3.0f,
                    {Rot("Shoulder_R", {{0.8f, -50, 0, 0}, {2.2f, -50, 0, 0}}), Rot("Elbow_R", {{0.8f, -130, 0, 0}, {2.2f, -130, 0, 0}}),
                     Rot("Head_M", {{0.8f, 5, 0, 8}, {2.2f, 5, 0, 8}})}});
  // Voice input: loops.
  clips.push_back(C{"readylisten", 3.0f, {Rot("Spine_M", {{1.5f, 4, 0, 0}}), Rot("Head_M", {{1.5f, 0, 0, 5}})}});
  clips.push_back(C{"listen", 3.0f,
                    {Rot("Head_M", {{0.75f, 5, 0, 8}, {1.5f, 0, 0, 8}, {2.25f, 5, 0, 8}}), Rot("Spine_M", {{1.5f, 3, 0, 0}})}});
  clips.push_back(C{"think", 3.0f,
                    {Rot("Head_M", {{1.0f, -10, 10, 0}, {2.0f, -10, 10, 0}}), Rot("Shoulder_R", {{1.0f, -30, 0, 0}, {2.0f, -30, 0, 0}}),
                     Rot("Elbow_R", {{1.0f, -110, 0, 0}, {2.0f, -110, 0, 0}})}});
  // Reactions to the chat opening.
  clips.push_back(C{"clickchat1", 2.0f,
                    {Rot("Head_M", {{0.5f, 0, 15, 0}, {1.5f, 0, 15, 0}}), Rot("Shoulder_L", {{0.5f, 0, 0, 100}, {1.5f, 0, 0, 100}}),
                     Rot("Elbow_L", {{0.7f, 0, 0, -15}, {1.0f, 0, 0, 15}, {1.3f, 0, 0, -15}})}});
  clips.push_back(C{"clickchat2", 2.0f,
                    {Rot("Shoulder_L", {{0.6f, -35, 0, 25}, {1.4f, -35, 0, 25}}), Rot("Shoulder_R", {{0.6f, -35, 0, -25}, {1.4f, -35, 0, -25}}),
                     Rot("Elbow_L", {{0.6f, -40, 0, 0}, {1.4f, -40, 0, 0}}), Rot("Elbow_R", {{0.6f, -40, 0, 0}, {1.4f, -40, 0, 0}})}});
  clips.push_back(C{"clickchat3", 2.0f,
                    {Rot("Spine_M", {{0.6f, 6, 0, 0}, {1.4f, 6, 0, 0}}), Rot("Head_M", {{0.6f, 6, 0, -6}, {1.0f, 0, 0, -6}, {1.4f, 6, 0, -6}})}});
  clips.push_back(C{"listenAction", 2.5f,
                    {Rot("Shoulder_R", {{0.7f, -20, 0, -70}, {1.8f, -20, 0, -70}}), Rot("Elbow_R", {{0.7f, 0, 0, -120}, {1.8f, 0, 0, -120}}),
                     Rot("Head_M", {{0.7f, 0, -15, -10}, {1.8f, 0, -15, -10}}), Rot("Spine_M", {{0.7f, 4, 0, 0}, {1.8f, 4, 0, 0}})}});
  clips.push_back(C{"baofan", 3.0f,
                    {Rot("Shoulder_L", {{0.6f, -20, 0, -5}, {2.4f, -20, 0, -5}}), Rot("Shoulder_R", {{0.6f, -20, 0, 5}, {2.4f, -20, 0, 5}}),
                     Rot("Elbow_L", {{0.6f, -80, 0, 0}, {1.0f, -70, 0, 0}, {1.4f, -80, 0, 0}, {1.8f, -70, 0, 0}, {2.4f, -80, 0, 0}}),
                     Rot("Elbow_R", {{0.6f, -80, 0, 0}, {1.0f, -70, 0, 0}, {1.4f, -80, 0, 0}, {1.8f, -70, 0, 0}, {2.4f, -80, 0, 0}}),
                     Rot("Spine_M", {{1.2f, -5, 0, 0}, {2.0f, -5, 0, 0}})}});
  clips.push_back(C{"shoushi", 3.0f,
                    {Rot("Shoulder_L", {{0.8f, -90, 0, 10}, {1.8f, -30, 0, 10}}), Rot("Shoulder_R", {{0.8f, -90, 0, -10}, {1.8f, -30, 0, -10}}),
                     Rot("Elbow_L", {{0.8f, -90, 0, 0}, {1.8f, -90, 0, 0}}), Rot("Elbow_R", {{0.8f, -90, 0, 0}, {1.8f, -90, 0, 0}}),
                     Step({{0.8f, 0, 0.01f, 0}, {1.8f, 0, -0.03f, 0}})}});
  clips.push_back(C{"shenlanyao", 3.5f,
                    {Rot("Shoulder_L", {{1.0f, 0, 0, 160}, {2.4f, 0, 0, 160}}), Rot("Shoulder_R", {{1.0f, 0, 0, -160}, {2.4f, 0, 0, -160}}),
                     Rot("Chest_M", {{1.0f, -8, 0, 0}, {2.4f, -8, 0, 0}}), Rot("Head_M", {{1.0f, -10, 0, 0}, {2.4f, -10, 0, 0}}),
                     Step({{1.0f, 0, 0.02f, 0}, {2.4f, 0, 0.02f, 0}})}});
  clips.push_back(C{"dahaqian", 3.0f,
                    {Rot("Shoulder_R", {{0.8f, -60, 0, 10}, {2.2f, -60, 0, 10}}), Rot("Elbow_R", {{0.8f, -130, 0, 0}, {2.2f, -130, 0, 0}}),
                     Rot("Head_M", {{0.8f, -15, 0, 0}, {2.2f, -15, 0, 0}}), Rot("Chest_M", {{0.8f, -4, 0, 0}, {2.2f, -4, 0, 0}})}});
  clips.push_back(C{"guanxin", 2.5f,
                    {Rot("Spine_M", {{0.7f, 6, 0, 0}, {1.8f, 6, 0, 0}}), Rot("Head_M", {{0.7f, 0, 0, 10}, {1.8f, 0, 0, 10}}),
                     Rot("Shoulder_L", {{0.7f, -35, 0, -12}, {1.8f, -35, 0, -12}}), Rot("Shoulder_R", {{0.7f, -35, 0, 12}, {1.8f, -35, 0, 12}}),
                     Rot("Elbow_L", {{0.7f, -60, 0, 0}, {1.8f, -60, 0, 0}}), Rot("Elbow_R", {{0.7f, -60, 0, 0}, {1.8f, -60, 0, 0}})}});
  return clips;
}

}  // namespace

const std::vector<AvatarAnimations::Clip>& AvatarAnimations::Clips() {
  static const std::vector<Clip> clips = MakeClips();
  return clips;
}

void AvatarAnimations::AddTo(GltfModelBuilder& gltf, const std::map<std::string, int>& bones) {
  for (const Clip& clip : Clips()) {
    std::vector<GltfModelBuilder::Track> tracks;
    for (const BoneTrack& bone : clip.tracks) {
      GltfModelBuilder::Track track;
      track.node = bones.at(bone.bone);
      track.property = bone.offset ? "translation" : "rotation";
      const auto& rest = gltf.model().nodes[static_cast<size_t>(track.node)].translation;
      const Vec3 base = rest.size() == 3 ? Vec3{static_cast<float>(rest[0]), static_cast<float>(rest[1]), static_cast<float>(rest[2])}
                                         : Vec3::Zero();
      const auto put = [&](float time, float x, float y, float z) {
        track.times.push_back(time);
        if (bone.offset) {
          track.values.insert(track.values.end(), {base.x + x, base.y + y, base.z + z});
        } else {
          const engine::Quat q = engine::Quat::Euler(x, y, z);
          track.values.insert(track.values.end(), {q.x, q.y, q.z, q.w});
        }
      };
      put(0, 0, 0, 0);
      for (const Key& key : bone.keys) put(key.time, key.x, key.y, key.z);
      put(clip.length, 0, 0, 0);
      tracks.push_back(std::move(track));
    }
    gltf.AddAnimation(clip.name, tracks);
  }
}

}  // namespace avatar_gen
