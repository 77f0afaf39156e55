// Stand-in of the cloud REST API on 127.0.0.1 (a free port), with CORS, for tests that sign in,
// read the inventory, update the profile or change the password. Tests start and stop it:
//
//   const cloud = await startCloud({ rooms: [makeRoom()], devices: [makeDevice(deviceAddress(dev))] })
//   ... point the UI's cloud base address at cloud.url ...
//   expect(cloud.requests.map((r) => `${r.method} ${r.path}`)).toEqual([...])
//   await cloud.stop()
//
// Options (all optional): `account` { username, password } (default operator / secret), `token`
// (the access token issued at sign-in), `user`, `rooms`, `devices`, `counts` (the replies; defaults
// from fixtures.js). Endpoints:
//   POST  /users/signin                                  {username, password} -> 200 {access_token, token_type}, else 401
//   GET   /rooms_desktop                                 -> the rooms list
//   GET   /users/me                                      -> the user
//   GET   /counts_devices_cameras_rooms_notifications    -> the counts
//   GET   /devices                                       -> {items: devices, total}
//   PUT   /users/change_password                         {actual_password, password, confirm_password} -> 200, else 400
//   PATCH /users/{id}                                    multipart "user" (JSON) [+ "avatar"] -> 200 updated user
// Every endpoint but the sign-in needs "Authorization: Bearer <token>" (else 401). The live state
// is `cloud.state` ({ account, user, rooms, devices, counts }); tests may change it between calls.
// `cloud.requests`, `cloud.override(...)` and `cloud.clearOverrides()` are those of http-kit.js,
// e.g. `cloud.override('GET', '/users/me', { status: 204 })` or `{ hang: true }` for a time-out.
import { send, startHttpServer } from './http-kit.js'
import { makeCounts, makeDevice, makeRoom, makeUser } from './fixtures.js'

export async function startCloud(options = {}) {
  const state = {
    account: options.account ?? { username: 'operator', password: 'secret' },
    token: options.token ?? 'cloud-token-1',
    user: options.user ?? makeUser(),
    rooms: options.rooms ?? [makeRoom()],
    devices: options.devices ?? [makeDevice()],
    counts: options.counts ?? makeCounts(),
  }

  const authorised = (req) => req.headers.authorization === `Bearer ${state.token}`
  const unauthorised = (res) => send(res, 401, { detail: 'Not authenticated' })

  const kit = await startHttpServer((req, res, r) => {
    if (r.method === 'POST' && r.path === '/users/signin') {
      const { username, password } = r.json ?? {}
      if (username === state.account.username && password === state.account.password) {
        return send(res, 200, { access_token: state.token, token_type: 'bearer' })
      }
      return send(res, 401, { detail: 'Invalid username or password' })
    }
    if (!authorised(req)) return unauthorised(res)

    if (r.method === 'GET' && r.path === '/rooms_desktop') return send(res, 200, state.rooms)
    if (r.method === 'GET' && r.path === '/users/me') return send(res, 200, state.user)
    if (r.method === 'GET' && r.path === '/counts_devices_cameras_rooms_notifications') return send(res, 200, state.counts)
    if (r.method === 'GET' && r.path === '/devices') return send(res, 200, { items: state.devices, total: state.devices.length })

    if (r.method === 'PUT' && r.path === '/users/change_password') {
      const { actual_password: actual, password, confirm_password: confirm } = r.json ?? {}
      if (actual !== state.account.password) return send(res, 400, { detail: 'Wrong password' })
      if (typeof password !== 'string' || !password || password !== confirm) {
        return send(res, 400, { detail: 'Passwords do not match' })
      }
      state.account = { ...state.account, password }
      return send(res, 200, { detail: 'Password changed' })
    }

    if (r.method === 'PATCH' && r.path.startsWith('/users/')) {
      const id = decodeURIComponent(r.path.slice('/users/'.length))
      if (id !== state.user.id) return send(res, 404, { detail: 'User not found' })
      const userPart = r.parts?.find((p) => p.name === 'user')
      let fields
      try {
        fields = JSON.parse(userPart?.text ?? '')
      } catch {
        return send(res, 422, { detail: 'Part "user" must hold JSON' })
      }
      const allowed = ['username', 'first_name', 'last_name', 'phone_number', 'email']
      for (const k of allowed) if (typeof fields[k] === 'string') state.user = { ...state.user, [k]: fields[k] }
      if (typeof fields.username === 'string') state.account = { ...state.account, username: fields.username }
      return send(res, 200, state.user)
    }

    return send(res, 404, { detail: 'Not Found' })
  })

  return { ...kit, state }
}
