import { describe, expect, it } from 'vitest'
import {
  cameraCommandUrl,
  cameraStatusUrl,
  deviceHeaders,
  devicePath,
  deviceUrl,
  imageUrl,
  notificationSocketUrl,
  signalerSocketUrl,
  streamingUrl,
} from '@/api/device.js'

const device = { id: 'dev_1', ip: '192.0.2.7', port: 8081, streaming_port: 8082, token: 'raw-token' }

describe('device addresses', () => {
  it.each([
    ['notification socket', notificationSocketUrl(device), 'ws://192.0.2.7:8081/api/subscribe_to_notification'],
    ['signalling socket', signalerSocketUrl(device), 'ws://192.0.2.7:8081/api/signaler'],
    ['image', imageUrl(device, 'img_1'), 'http://192.0.2.7:8081/media/image/img_1'],
    ['snapshot', cameraCommandUrl(device, 'cam_1', 'Ctrl/take-photo'), 'http://192.0.2.7:8081/cmd/camera/cam_1/Ctrl/take-photo'],
    ['camera status', cameraStatusUrl(device, 'cam_1'), 'http://192.0.2.7:8081/api/camera/cam_1/status'],
    ['a pan-tilt-zoom move', cameraCommandUrl(device, 'cam_1', 'PTZCtrl/zoomin'), 'http://192.0.2.7:8081/cmd/camera/cam_1/PTZCtrl/zoomin'],
    ['streaming, on the streaming port', streamingUrl(device, 'cam_1'), 'http://192.0.2.7:8082/camera/streaming/cam_1'],
    ['a host name', imageUrl({ ...device, ip: 'cam-box.local' }, 'a'), 'http://cam-box.local:8081/media/image/a'],
    ['a bracketed IPv6 address', imageUrl({ ...device, ip: '[fe80::1]' }, 'a'), 'http://[fe80::1]:8081/media/image/a'],
    ['query values in their order', deviceUrl(device, '/desktop/notification', { query: [['from', 'a b'], ['to', '1&2']] }), 'http://192.0.2.7:8081/desktop/notification?from=a%20b&to=1%262'],
  ])('%s', (_, url, expected) => {
    expect(url).toBe(expected)
  })

  it.each([
    ['an image id with a slash and a query', imageUrl(device, '../cmd?x=1#y'), 'http://192.0.2.7:8081/media/image/..%2Fcmd%3Fx%3D1%23y'],
    ['a camera id answered in brackets, taken back first', cameraCommandUrl(device, '\u27E8cam 1/x\u27E9', 'Ctrl/restart'), 'http://192.0.2.7:8081/cmd/camera/cam%201%2Fx/Ctrl/restart'],
    ['a host that tries to add a path', imageUrl({ ...device, ip: 'evil.example/x?' }, 'a'), 'http://evil.example%2Fx%3F:8081/media/image/a'],
    ['a port that tries to add a path', notificationSocketUrl({ ...device, port: '80/x' }), 'ws://192.0.2.7:80%2Fx/api/subscribe_to_notification'],
    ['a camera id in the status address', cameraStatusUrl(device, '\u27E8a/b?c\u27E9'), 'http://192.0.2.7:8081/api/camera/a%2Fb%3Fc/status'],
    ['a path template value', devicePath`/api/camera/${'a/b'}/status`, '/api/camera/a%2Fb/status'],
  ])('encodes %s', (_, url, expected) => {
    expect(url).toBe(expected)
  })

  // A URL parser resolves "." and ".." segments away (also when spelled %2e), so such an id could
  // reach another path of the device: it is refused; anything else stays in its own segment.
  const cameraIds = ['.', '..', '\u27E8..\u27E9', '\u27E8.\u27E9']
  it.each([
    ['a camera command', (id) => cameraCommandUrl(device, id, 'Ctrl/restart'), cameraIds],
    ['a camera status', (id) => cameraStatusUrl(device, id), cameraIds],
    ['a stream', (id) => streamingUrl(device, id), cameraIds],
    ['an image', (id) => imageUrl(device, id), ['.', '..']],
  ])('refuses a dot-segment id in %s', (_, build, ids) => {
    for (const id of ids) {
      expect(() => build(id)).toThrow(/"\.{1,2}" cannot be sent to a device/)
    }
  })

  it.each(['%2e%2e', '.%2e', '%2E', '...', '.a', '..%2f', ' ..', ''])('keeps the id %j inside its own segment', (id) => {
    const url = new URL(cameraCommandUrl(device, id, 'Ctrl/restart'))
    const parts = url.pathname.split('/')
    expect(parts).toHaveLength(6)
    expect([parts[1], parts[2], parts[4], parts[5]]).toEqual(['cmd', 'camera', 'Ctrl', 'restart'])
    expect(decodeURIComponent(parts[3])).toBe(id)
  })

  it('gives an unusable address without a device', () => {
    expect(imageUrl(undefined, 'img_1')).toBe('http://:/media/image/img_1')
    expect(() => new URL(imageUrl(undefined, 'img_1'))).toThrow()
  })

  it('a host with a slash does not reach another path: the address is no valid URL', () => {
    expect(() => new URL(notificationSocketUrl({ ...device, ip: 'evil.example/x' }))).toThrow()
  })

  it('sends the stored token without a scheme word', () => {
    expect(deviceHeaders(device)).toEqual({ Authorization: 'raw-token' })
  })
})
