#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

/// A sound system: sounds loaded from files, played in 3D about a listener. The kernel declares
/// it for hosts and never calls it; the plug-in sets its own type.
///
/// Sounds are known by the id `createSound` or `createStream` gave; an unknown id is ignored and
/// reads as 0. Positions and velocities are world-space vectors (units per second); volumes and
/// pans are 0..1 and -1..1; times are seconds.
class KL_API klPluginSoundSystemInterface : public klPlugin {
public:
    /// Loads the whole sound into memory: its id, or -1 when the file cannot be read.
    virtual int createSound(const char* fileName) = 0;
    /// Opens the sound for playing as it is read: its id, or -1.
    virtual int createStream(const char* fileName) = 0;
    virtual void destroySound(int sound) = 0;
    virtual void destroyAllSounds() = 0;

    virtual void play(int sound) = 0;
    virtual void pause(int sound) = 0;
    virtual void resume(int sound) = 0;
    virtual void stop(int sound) = 0;
    virtual void stopAll() = 0;
    /// 1 while the sound plays.
    virtual int isPlaying(int sound) = 0;

    /// 1 plays the sound over and over.
    virtual void setLooping(int sound, int looping) = 0;
    virtual int getLooping(int sound) = 0;
    virtual void setVolume(int sound, float volume) = 0;
    virtual float getVolume(int sound) = 0;
    /// 1 plays at the recorded speed.
    virtual void setPitch(int sound, float pitch) = 0;
    virtual float getPitch(int sound) = 0;
    virtual void setPan(int sound, float pan) = 0;

    virtual void setPosition(int sound, klVector4 position) = 0;
    virtual klVector4 getPosition(int sound) = 0;
    virtual void setVelocity(int sound, klVector4 velocity) = 0;
    /// The sound is at full volume nearer than `minimum` and no quieter beyond `maximum`.
    virtual void setDistances(int sound, float minimum, float maximum) = 0;

    virtual void setPlaybackPosition(int sound, float seconds) = 0;
    virtual float getPlaybackPosition(int sound) = 0;
    virtual float getLength(int sound) = 0;

    /// The volume of everything the system plays.
    virtual void setMasterVolume(float volume) = 0;
    virtual float getMasterVolume() = 0;

    /// The listener, usually the active camera.
    virtual void setListenerPosition(klVector4 position) = 0;
    virtual void setListenerVelocity(klVector4 velocity) = 0;
    virtual void setListenerOrientation(klVector4 forward, klVector4 up) = 0;

    /// Brings positions and streams up to date; called once a frame.
    virtual void update() = 0;
};
