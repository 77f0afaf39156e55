// A stand-in cloud and one stand-in device on this machine, for trying the app by hand: a room
// "Hall" with two cameras of that device, live video from a real WebRTC peer, a small archive and
// a fire detection pushed every STAND_IN_DETECTION_SECONDS (default 30) while the app listens.
// `scripts/run.sh --stand-in` starts it beside the app; alone:
//
//   node scripts/stand-in.mjs        // prints {"cloud_url": ..., "username": ..., "password": ...}
//
// The first line on standard output is that JSON; what happens after goes to standard error. It
// runs until it is stopped (SIGINT or SIGTERM).
import { startCloud } from '../web/tests/stand-ins/cloud-server.js'
import { startDevice } from '../web/tests/stand-ins/device-server.js'
import { attachWebRtcPeer } from '../web/tests/stand-ins/webrtc-peer.js'
import { deviceAddress, makeCamera, makeCounts, makeDevice, makeRecord, makeRoom } from '../web/tests/stand-ins/fixtures.js'

const account = { username: 'operator', password: 'secret' }
const cameraIds = ['cam_1', 'cam_2']
const every = Number(process.env.STAND_IN_DETECTION_SECONDS ?? 30)
if (!(every > 0)) {
  console.error(`STAND_IN_DETECTION_SECONDS must be a positive number, not "${process.env.STAND_IN_DETECTION_SECONDS}"`)
  process.exit(2)
}

const say = (text) => console.error(`stand-in: ${text}`)
const minutesAgo = (n) => new Date(Date.now() - n * 60000).toISOString()

const archive = [
  makeRecord({ camera_id: 'cam_1', created_at: minutesAgo(50) }),
  makeRecord({ camera_id: 'cam_2', smoke: 0.7, created_at: minutesAgo(30) }),
  makeRecord({ camera_id: 'cam_1', fire: 0.8, created_at: minutesAgo(10) }),
]
const dev = await startDevice({ id: 'dev_1', cameras: cameraIds, records: archive })
const peer = await attachWebRtcPeer(dev)
const cloud = await startCloud({
  account,
  rooms: [
    makeRoom({
      id: 'room_1',
      cameras: [
        makeCamera({ id: 'cam_1', name: 'Gate 1', room_id: 'room_1', device_id: 'dev_1' }),
        makeCamera({ id: 'cam_2', name: 'Loading bay', room_id: 'room_1', device_id: 'dev_1', is_ptz: true }),
      ],
    }),
  ],
  devices: [makeDevice({ id: 'dev_1', ...deviceAddress(dev) })],
  counts: makeCounts({ camera: cameraIds.length, notification: archive.length }),
})

let camera = 0
const timer = setInterval(() => {
  if (dev.sockets.notification.size === 0) return
  const cameraId = cameraIds[camera++ % cameraIds.length]
  dev.notify(makeRecord({ camera_id: cameraId, fire: 0.9, created_at: new Date().toISOString() }))
  say(`detection sent for ${cameraId}`)
}, every * 1000)

let stopping = false
async function stop() {
  if (stopping) return
  stopping = true
  clearInterval(timer)
  await peer.stop()
  await dev.stop()
  await cloud.stop()
  process.exit(0)
}
process.on('SIGINT', stop)
process.on('SIGTERM', stop)

console.log(JSON.stringify({ cloud_url: cloud.url, ...account }))
say(`cloud on ${cloud.url}, device on ${dev.ip}:${dev.port}; a detection every ${every} s while the app listens`)
