#!/usr/bin/env python3
"""Writes the terminal's five sound cues into assets/sounds.

Each cue is a short mono 16-bit PCM WAV made of soft sine chimes, so the
files stay small and carry no third-party material. Run it again after
changing a tone; the output is deterministic.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050


def chime(freq, start, length, gain, overtone=0.25):
    """One struck note: a quick attack and an exponential fade."""
    return (freq, start, length, gain, overtone)


CUES = {
    # Two rising notes: an account logged in.
    "login.wav": [chime(659.25, 0.00, 0.22, 0.45), chime(987.77, 0.11, 0.30, 0.45)],
    # One bright strike: an order took effect.
    "open.wav": [chime(1046.50, 0.00, 0.26, 0.55, 0.35)],
    # Two falling notes: an order cancelled or a position closed.
    "closing_positions.wav": [chime(880.00, 0.00, 0.20, 0.45), chime(587.33, 0.10, 0.30, 0.45)],
    # Two low, rougher beeps: something failed.
    "error.wav": [chime(311.13, 0.00, 0.16, 0.50, 0.6), chime(233.08, 0.18, 0.24, 0.50, 0.6)],
    # A soft single note.
    "info.wav": [chime(783.99, 0.00, 0.22, 0.35, 0.15)],
}


def render(notes):
    end = max(start + length for _, start, length, _, _ in notes)
    count = int(end * RATE) + 1
    samples = [0.0] * count
    for freq, start, length, gain, overtone in notes:
        first = int(start * RATE)
        n = int(length * RATE)
        attack = int(0.004 * RATE)
        for i in range(n):
            t = i / RATE
            env = min(1.0, i / attack) * math.exp(-5.0 * t / length)
            # A short linear tail so every note ends at silence without a click.
            env *= min(1.0, (n - i) / (0.01 * RATE))
            wave_value = math.sin(2 * math.pi * freq * t) + overtone * math.sin(2 * math.pi * 2 * freq * t)
            samples[first + i] += gain * env * wave_value / (1 + overtone)
    peak = max(1.0, max(abs(s) for s in samples))
    return b"".join(struct.pack("<h", int(round(32767 * 0.9 * s / peak))) for s in samples)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "assets", "sounds")
    os.makedirs(out_dir, exist_ok=True)
    for name, notes in CUES.items():
        with wave.open(os.path.join(out_dir, name), "wb") as f:
            f.setnchannels(1)
            f.setsampwidth(2)
            f.setframerate(RATE)
            f.writeframes(render(notes))


if __name__ == "__main__":
    main()
