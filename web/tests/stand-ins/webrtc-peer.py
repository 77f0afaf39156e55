"""The media side of the device stand-in: a real WebRTC stack (aiortc) that answers the UI's
offers with a synthetic video track. It talks to device-server.js over JSON lines:

  stdin:  {"socket": n, "message": {...}}   a signalling frame the UI sent on socket n
          {"socket": n, "closed": true}     socket n has closed: its peer connections end
  stdout: {"socket": n, "message": {...}}   a frame to send back on socket n
          {"ready": true}                   once, when the stand-in listens

For every SignalOffer it answers a SignalAnswer (its peer id, the camera id, the answer SDP in
Base64) followed by one SignalIce per candidate of its own; SignalIce frames from the UI are
added to the connection that their peer id names.
"""

import asyncio
import base64
import json
import sys

from aiortc import RTCPeerConnection, RTCSessionDescription, VideoStreamTrack
from aiortc.sdp import candidate_from_sdp
from av import VideoFrame

WIDTH, HEIGHT = 320, 240


class Pattern(VideoStreamTrack):
    """A picture whose brightness keeps changing, so every frame differs from the last."""

    def __init__(self):
        super().__init__()
        self.count = 0

    async def recv(self):
        pts, time_base = await self.next_timestamp()
        frame = VideoFrame(width=WIDTH, height=HEIGHT, format="yuv420p")
        shades = (16 + (self.count * 4) % 220, 128, 128)
        for plane, shade in zip(frame.planes, shades):
            plane.update(bytes([shade]) * plane.buffer_size)
        self.count += 1
        frame.pts = pts
        frame.time_base = time_base
        return frame


def b64(text):
    return base64.b64encode(text.encode()).decode()


def unb64(text):
    return base64.b64decode(text, validate=True).decode()


peers = {}  # peer id -> (socket, pc)
next_peer = 0


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def log(*args):
    print(*args, file=sys.stderr, flush=True)


async def on_offer(socket, offer):
    global next_peer
    next_peer += 1
    peer_id = next_peer
    pc = RTCPeerConnection()
    peers[peer_id] = (socket, pc)
    await pc.setRemoteDescription(RTCSessionDescription(sdp=unb64(offer["sdp"]), type="offer"))
    pc.addTrack(Pattern())
    await pc.setLocalDescription(await pc.createAnswer())
    sdp = pc.localDescription.sdp
    emit({"socket": socket, "message": {"SignalAnswer": {"peer_id": peer_id, "camera_id": offer["camera_id"], "sdp": b64(sdp)}}})
    for line in sdp.splitlines():
        if line.startswith("a=candidate:"):
            candidate = line[2:]
            emit({"socket": socket, "message": {"SignalIce": {"camera_id": offer["camera_id"], "candidate": b64(candidate)}}})


async def on_ice(ice):
    entry = peers.get(ice.get("peer_id"))
    if entry is None:
        log("candidate for an unknown peer", ice)
        return
    line = unb64(ice["candidate"])
    if line.startswith("candidate:"):
        line = line[len("candidate:"):]
    candidate = candidate_from_sdp(line)
    transceivers = entry[1].getTransceivers()
    candidate.sdpMid = transceivers[0].mid if transceivers else "0"
    await entry[1].addIceCandidate(candidate)


async def on_line(raw):
    request = json.loads(raw)
    socket = request.get("socket")
    if request.get("closed"):
        for peer_id, (owner, pc) in list(peers.items()):
            if owner == socket:
                del peers[peer_id]
                await pc.close()
        return
    message = request.get("message") or {}
    if "SignalOffer" in message:
        await on_offer(socket, message["SignalOffer"])
    if "SignalIce" in message:
        await on_ice(message["SignalIce"])


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    emit({"ready": True})
    while True:
        raw = await reader.readline()
        if not raw:
            break
        try:
            await on_line(raw)
        except Exception as error:  # one bad frame must not end the stand-in
            log("signalling frame failed:", repr(error))
    for _, pc in list(peers.values()):
        await pc.close()


asyncio.run(main())
