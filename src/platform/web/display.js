// The display: the show's 320x200 picture and how it reaches the window.
//
// The picture itself is the canvas #screen (320x200, RGBA as the machine converts it through the
// palette): what the frame capture reads and what the tests compare with recordings. Over it,
// covering the whole window, the canvas #view shows that picture scaled to the window's device
// pixels in one of three ways:
//   sharp    (the default) every source pixel covers the same area: the picture is enlarged by
//            whole multiples with nearest neighbour to the smallest multiple at least the output
//            size, then filtered linearly down to it, so that at most one blended pixel lies at
//            each edge of a source pixel, and none at whole multiples;
//   integer  the largest whole multiples of 320x200 that fit, the 4:3 shape kept as closely as
//            whole multiples allow, letterboxed, in nearest neighbour;
//   nearest  nearest neighbour to the 4:3 box (rows and columns of uneven sizes).
// and with or without a VGA monitor's look: 400 scanlines (two per source row) with a gap
// between them, an aperture grille where the picture is large enough for one (none under 1000
// lines tall, a thin one up to 1440, the full one from 1440), and a little bloom of bright
// colours; the brightness is raised to make up for the gaps.

export const SCREEN_WIDTH = 320;
export const SCREEN_HEIGHT = 200;
export const SCALE_MODES = ['sharp', 'integer', 'nearest'];
export const LOOKS = ['clean', 'crt'];

// The picture's box in device pixels for a window of `width` x `height` device pixels.
export function pictureBox(mode, width, height) {
  if (mode === 'integer') {
    // Source pixels are 1.2 times taller than wide on a 4:3 screen: for each vertical multiple
    // from the largest that fits, the horizontal multiples nearest to it divided by 1.2; the
    // first that fits wins.
    for (let ky = Math.floor(height / SCREEN_HEIGHT); ky >= 1; ky--) {
      const ideal = ky / 1.2;
      const choices = [Math.round(ideal), Math.floor(ideal), Math.ceil(ideal)]
                          .filter(k => k >= 1 && k * SCREEN_WIDTH <= width);
      if (choices.length > 0) {
        const kx = choices[0];
        const w = kx * SCREEN_WIDTH;
        const h = ky * SCREEN_HEIGHT;
        return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
      }
    }
    // A window smaller than the picture: as large as fits.
  }
  const w = Math.max(1, Math.min(width, Math.round((height * 4) / 3)));
  const h = Math.max(1, Math.min(height, Math.round((width * 3) / 4)));
  return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
}

// How dense the aperture grille is for a picture `h` device pixels tall: none (scanlines only)
// under 1000 lines, a thin one up to 1440, the full one from 1440.
export function maskStrength(h) {
  if (h < 1000) return 0;
  return h < 1440 ? 0.15 : 0.3;
}

const VERTEX = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;

// Output pixel (ox, oy) from the top left of the box; one axis at a time, the two source
// indices and the weight between them.
const FRAGMENT = `
precision highp float;
uniform sampler2D source;
uniform vec2 box;     // the box's size in device pixels
uniform vec2 corner;  // its left, and its top counted from the bottom of the canvas
uniform vec2 prescale;
uniform float sharp;
uniform float crt;
uniform float mask;
const vec2 SOURCE = vec2(320.0, 200.0);

vec3 texel(float x, float y) { return texture2D(source, (vec2(x, y) + 0.5) / SOURCE).rgb; }

vec3 axis(float o, float n, float size, float k) {
  if (sharp > 0.5) {
    float big = size * k;
    float p = (o + 0.5) * big / n - 0.5;
    float i = floor(p);
    float i0 = clamp(i, 0.0, big - 1.0);
    float i1 = clamp(i + 1.0, 0.0, big - 1.0);
    return vec3(floor((i0 + 0.5) / k), floor((i1 + 0.5) / k), p - i);
  }
  float s = min(floor((o + 0.5) * size / n), size - 1.0);
  return vec3(s, s, 0.0);
}

vec3 row(vec3 ax, float y) { return mix(texel(ax.x, y), texel(ax.y, y), ax.z); }

void main() {
  float ox = gl_FragCoord.x - 0.5 - corner.x;
  float oy = corner.y - gl_FragCoord.y - 0.5;
  vec3 ax = axis(ox, box.x, SOURCE.x, prescale.x);
  if (crt < 0.5) {
    vec3 ay = axis(oy, box.y, SOURCE.y, prescale.y);
    gl_FragColor = vec4(mix(row(ax, ay.x), row(ax, ay.y), ay.z), 1.0);
    return;
  }
  // 400 scanlines: line v, and where in it the pixel lies (0 at its middle, 1 at its edges).
  float v = (oy + 0.5) * 400.0 / box.y;
  float line = min(floor(v), 399.0);
  float y = floor(line / 2.0);
  float d = abs(fract(v) - 0.5) * 2.0;
  vec3 colour = row(ax, y);
  // Bloom: bright neighbours along the line spill a little light.
  vec3 near = 0.5 * (texel(max(ax.x - 1.0, 0.0), y) + texel(min(ax.y + 1.0, 319.0), y));
  colour += 0.12 * max(near - 0.6, 0.0) + 0.08 * max(colour - 0.6, 0.0);
  // The beam is wider for bright colours, as a monitor's is; the gain makes up for the gap.
  float light = dot(colour, vec3(0.299, 0.587, 0.114));
  // The gain is the inverse of the beam's mean across its line, for its width.
  float width = mix(2.6, 0.9, clamp(light, 0.0, 1.0));
  float beam = exp(-d * d * width);
  colour *= beam * mix(1.86, 1.31, clamp(light, 0.0, 1.0));
  // The aperture grille: red, green and blue stripes, one device pixel each.
  if (mask > 0.0) {
    float stripe = mod(floor(gl_FragCoord.x), 3.0);
    vec3 m = vec3(stripe == 0.0 ? 1.0 : 1.0 - mask, stripe == 1.0 ? 1.0 : 1.0 - mask,
                  stripe == 2.0 ? 1.0 : 1.0 - mask);
    colour *= m * (3.0 / (3.0 - 2.0 * mask));
  }
  gl_FragColor = vec4(min(colour, 1.0), 1.0);
}`;

function compile(gl, type, text) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, text);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    throw new Error(gl.getShaderInfoLog(shader) || 'shader');
  }
  return shader;
}

// The WebGL drawer, or null where the browser has no WebGL.
function webglDrawer(view) {
  let gl = null;
  try {
    gl = view.getContext('webgl', { alpha: false, antialias: false, depth: false,
                                    preserveDrawingBuffer: true });
  } catch (e) {
    gl = null;
  }
  if (!gl) return null;
  try {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    const buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]),
                  gl.STATIC_DRAW);
    const cornerAttribute = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(cornerAttribute);
    gl.vertexAttribPointer(cornerAttribute, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
                                 [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, SCREEN_WIDTH, SCREEN_HEIGHT, 0, gl.RGBA,
                  gl.UNSIGNED_BYTE, null);
    const at = name => gl.getUniformLocation(program, name);
    const uniforms = { box: at('box'), corner: at('corner'), prescale: at('prescale'),
                       sharp: at('sharp'), crt: at('crt'), mask: at('mask') };
    // A rasterizer on the CPU (a browser without a GPU) costs far more than the 2D canvas.
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    return {
      kind: 'webgl',
      software: /swiftshader|llvmpipe|softpipe|software/i.test(name),
      upload: rgba => gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT,
                                       gl.RGBA, gl.UNSIGNED_BYTE, rgba),
      draw: (box, mode, look) => {
        gl.viewport(0, 0, view.width, view.height);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.viewport(box.x, view.height - box.y - box.h, box.w, box.h);
        gl.uniform2f(uniforms.box, box.w, box.h);
        gl.uniform2f(uniforms.corner, box.x, view.height - box.y);
        gl.uniform2f(uniforms.prescale, Math.ceil(box.w / SCREEN_WIDTH),
                     Math.ceil(box.h / SCREEN_HEIGHT));
        gl.uniform1f(uniforms.sharp, mode === 'sharp' ? 1 : 0);
        gl.uniform1f(uniforms.crt, look === 'crt' ? 1 : 0);
        gl.uniform1f(uniforms.mask, maskStrength(box.h));
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
    };
  } catch (e) {
    return null;
  }
}

// The 2D canvas drawer: the same boxes; sharp through a whole-multiple copy, then the browser's
// linear filter; the look as scanlines alone.
function canvasDrawer(view, screen) {
  const context = view.getContext('2d', { alpha: false });
  const big = document.createElement('canvas');
  const bigContext = big.getContext('2d', { alpha: false });
  return {
    kind: 'canvas',
    upload: () => {},
    draw: (box, mode, look) => {
      context.fillStyle = '#000';
      context.fillRect(0, 0, view.width, view.height);
      let from = screen;
      if (mode === 'sharp') {
        const kx = Math.ceil(box.w / SCREEN_WIDTH);
        const ky = Math.ceil(box.h / SCREEN_HEIGHT);
        if (big.width !== kx * SCREEN_WIDTH || big.height !== ky * SCREEN_HEIGHT) {
          big.width = kx * SCREEN_WIDTH;
          big.height = ky * SCREEN_HEIGHT;
        }
        bigContext.imageSmoothingEnabled = false;
        bigContext.drawImage(screen, 0, 0, big.width, big.height);
        from = big;
      }
      context.imageSmoothingEnabled = mode === 'sharp';
      context.imageSmoothingQuality = 'low';
      context.drawImage(from, box.x, box.y, box.w, box.h);
      if (look === 'crt') {
        context.fillStyle = 'rgba(0, 0, 0, 0.45)';
        const line = box.h / 400;
        for (let i = 0; i < 400; i++) {
          const top = Math.round(box.y + (i + 0.75) * line);
          const bottom = Math.round(box.y + (i + 1) * line);
          if (bottom > top) context.fillRect(box.x, top, box.w, bottom - top);
        }
      }
    },
  };
}

// `screen`: the 320x200 canvas; `view`: the canvas over the window; `options`: { mode, look,
// renderer, willRead }. WebGL draws on a canvas of its own over the same place, where the
// browser has it on a GPU; where its WebGL runs on the CPU (a browser without a GPU), the 2D
// canvas draws the clean picture at a fraction of the cost, its linear filter coarser (within
// 6 of the exact one per channel, measured in Chromium), and WebGL only the look. Without
// WebGL the look is the 2D canvas's scanlines. renderer=webgl draws everything in WebGL,
// renderer=canvas nothing.
export function createDisplay(screen, view, options) {
  const screenContext = screen.getContext('2d', { alpha: false,
                                                  willReadFrequently: options.willRead });
  const image = screenContext.createImageData(SCREEN_WIDTH, SCREEN_HEIGHT);
  const flat = canvasDrawer(view, screen);
  let gl; // the WebGL drawer once asked for, or null where there is none
  let glView = null;
  function webgl() {
    if (gl === undefined) {
      glView = document.createElement('canvas');
      glView.id = 'view-gl';
      glView.hidden = true;
      view.after(glView);
      gl = webglDrawer(glView);
    }
    return gl;
  }
  let mode = options.mode;
  let look = options.look;
  let drawer = flat;
  let box = { x: 0, y: 0, w: 1, h: 1 };
  let pending = 0; // an animation frame is asked for
  let any = false;

  function choose() {
    const wanted = options.renderer === 'webgl' ||
                   (options.renderer !== 'canvas' &&
                    (look === 'crt' || (webgl() !== null && !gl.software)));
    drawer = (wanted && webgl()) || flat;
    if (drawer === gl) gl.upload(image.data);
    view.hidden = drawer !== flat;
    if (glView) glView.hidden = drawer === flat;
  }
  choose();

  function fit() {
    const target = drawer === flat ? view : glView;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(view.parentElement.clientWidth * ratio));
    const height = Math.max(1, Math.round(view.parentElement.clientHeight * ratio));
    if (target.width !== width || target.height !== height) {
      target.width = width;
      target.height = height;
    }
    box = pictureBox(mode, width, height);
    return target;
  }

  function present() {
    pending = 0;
    if (!any) return;
    fit();
    drawer.draw(box, mode, look);
  }

  // At most one drawing per animation frame, whatever the machine puts up meanwhile.
  function schedule() {
    if (!pending) pending = requestAnimationFrame(present);
  }

  window.addEventListener('resize', schedule);

  return {
    // A new picture from the machine: on the 320x200 canvas, then on the view.
    // A picture equal to the one shown (the scenes draw on every other Tick) costs a compare.
    draw: rgba => {
      const data = image.data;
      if (any) {
        let i = 0;
        while (i < data.length && data[i] === rgba[i]) i++;
        if (i === data.length) return;
      }
      data.set(rgba);
      screenContext.putImageData(image, 0, 0);
      if (drawer === gl) gl.upload(data);
      any = true;
      schedule();
    },
    screenContext,
    // A copy of the last picture (RGBA), to tell pictures apart.
    picture: () => image.data.slice(),
    cycleMode: () => {
      mode = SCALE_MODES[(SCALE_MODES.indexOf(mode) + 1) % SCALE_MODES.length];
      schedule();
      return mode;
    },
    toggleLook: () => {
      look = look === 'crt' ? 'clean' : 'crt';
      choose();
      schedule();
      return look;
    },
    // For the tests and the curious: what is shown, where, and by what.
    info: () => ({ mode, look, renderer: drawer.kind, box: { ...box },
                   view: { width: (drawer === flat ? view : glView).width,
                           height: (drawer === flat ? view : glView).height },
                   ratio: window.devicePixelRatio || 1, mask: maskStrength(box.h) }),
    presentNow: present,
  };
}
