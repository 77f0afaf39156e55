// Builders of the records that the cloud, the devices and the native commands exchange, with
// every field the native side decodes, so a fixture always passes the fake bridge's decoding.
//
// How tests use it: `makeRoom({ id: 'hall', cameras: [makeCamera({ id: 'cam_1', device_id: 'dev_1' })] })`,
// `makeDevice({ id: 'dev_1', ...deviceAddress(device) })` to point a device record at a running
// device stand-in, `makeRecord({ camera_id: 'cam_1', fire: 0.9 })` for a NotificationRecord.
// Every builder takes overrides for any field.

export function makeCamera(over = {}) {
  return {
    id: 'cam_1',
    name: 'Gate 1',
    protocol: 'rtsp',
    login_password: ['admin', 'secret'],
    ip_address: '192.0.2.10',
    port: 554,
    url: '/stream1',
    is_ptz: false,
    channel: 1,
    organization_id: 'org_1',
    branch_id: 'branch_1',
    room_id: 'room_1',
    device_id: 'dev_1',
    created_at: '2025-03-01T08:00:00Z',
    updated_at: null,
    rec_settings: {
      input_width: 640,
      input_height: 640,
      nms_threshold: 0.5,
      score_threshold: 0.5,
      confidence_threshold: 0.5,
      classes: [
        { class_type: 'Fire', threshold: 0.5 },
        { class_type: 'Smoke', threshold: 0.5 },
      ],
    },
    ...over,
  }
}

export function makeRoom(over = {}) {
  const id = over.id ?? 'room_1'
  return {
    id,
    name: 'Hall',
    room_type: 'storage',
    organization_id: 'org_1',
    branch_id: 'branch_1',
    cameras: [makeCamera({ room_id: id })],
    created_at: '2025-03-01T08:00:00Z',
    updated_at: null,
    ...over,
  }
}

export function makeDevice(over = {}) {
  return {
    id: 'dev_1',
    token: 'device-token-1',
    ip: '127.0.0.1',
    port: 8081,
    streaming_port: 8082,
    device_type: 'edge',
    device_target: 'fire',
    organization_id: 'org_1',
    branch_id: 'branch_1',
    created_at: '2025-03-01T08:00:00Z',
    updated_at: null,
    ...over,
  }
}

// The address fields of a device record for a running device stand-in.
export function deviceAddress(device) {
  return { ip: device.ip, port: device.port, token: device.token }
}

export function makeUser(over = {}) {
  return {
    id: 'user_1',
    branch_id: 'branch_1',
    organization_id: 'org_1',
    username: 'operator',
    phone_number: '+998901234567',
    first_name: 'Aziz',
    last_name: 'Karimov',
    email: 'operator@example.com',
    role: 'operator',
    ...over,
  }
}

export function makeCounts(over = {}) {
  return { device: 1, camera: 1, room: 1, notification: 0, ...over }
}

let recordSeq = 0

// A NotificationRecord. `fire` / `smoke` add one detection item each with that confidence;
// `dtct: null` (the default without fire or smoke) is an image without detection.
export function makeRecord({ fire, smoke, ...over } = {}) {
  recordSeq += 1
  const created = over.created_at ?? '2025-03-05T14:07:00.000Z'
  const items = []
  const item = (classType, confidence, x) => ({
    class: { class_type: classType, confidence },
    location_on_frame: { center: [x, 50], width: 40, height: 20 },
  })
  if (fire !== undefined) items.push(item('Fire', fire, 100))
  if (smoke !== undefined) items.push(item('Smoke', smoke, 200))
  return {
    id: `rec_${recordSeq}`,
    image_id: `img_${recordSeq}`,
    camera_id: 'cam_1',
    created_at: created,
    dtct: items.length ? { detected_at: created, items } : null,
    ...over,
  }
}
